#pragma once

#include "documents/DocumentController.h"
#include "documents/support/TestDocument.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <memory>

// A controller of test documents with its own defaults store, and a fresh folder for files.
class DocumentsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file in the fresh folder holding a test document with `content`.
    QString writeDocumentFile(const QString &name, const QByteArray &content);
    QString path(const QString &name) const;
    // Opens through the controller; fails the test on an error.
    TestDocument *open(const QString &path, bool display = false);
    TestDocument *addUntitled();
    // Runs the event loop until deferred deletions and queued calls are done.
    static void settle();

    QString folder;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<DocumentController> controller;
};
