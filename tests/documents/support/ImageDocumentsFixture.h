#pragma once

#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/Recovery.h"
#include "documents/support/FakeEditorController.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <memory>

// Image documents through a controller of their own, fake editor windows, and a recovery store
// on a fresh folder in place of the shared one.
class ImageDocumentsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &name) const;
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Encoded by the program's own encoder.
    static QByteArray encoded(const QImage &image, const QString &type);
    ImageDocument *open(const QString &path, bool display = false);
    std::optional<Error> openError(const QUrl &url);
    ImageDocument *untitled();
    static void settle();
    // Waits for the recovery queue.
    void drain();
    // A one-step edit of the picture (a new layer).
    static void draw(ImageDocument *document);

    QString folder;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<Recovery> recovery;
    Recovery *previousRecovery = nullptr;
    std::unique_ptr<FakeEditorController::Installer> windows;
};
