#pragma once

#include "documents/Document.h"
#include "documents/WindowController.h"

#include <QByteArray>
#include <QList>

// A document whose content is a few bytes: files hold "TESTDOC:" and the content; anything
// else reads as corrupt. One undoable edit replaces the content.
class TestDocument : public Document {
    Q_OBJECT

public:
    explicit TestDocument(QObject *parent = nullptr);

    QByteArray content;
    // dataOfType fails while set.
    bool failEncoding = false;
    // How many window controllers makeWindowControllers makes.
    int windowsToMake = 1;
    // Every change the document was told of, in order.
    QList<ChangeType> changes;
    int presentedErrors = 0;

    // Replaces the content as one undo step (discardable ones are like selection steps).
    void edit(const QByteArray &newContent, bool discardable = false);

    static QByteArray fileBytes(const QByteArray &content);

    Result<void> readFromData(const QByteArray &data, const QString &type) override;
    Result<QByteArray> dataOfType(const QString &type) override;
    void updateChangeCount(ChangeType change) override;
    void makeWindowControllers() override;
    void presentError(const Error &error, ErrorContext context) override;

private:
    void registerRestore(const QByteArray &value);
};

// A window controller on a plain widget that records what it was asked to do.
class TestWindowController : public WindowController {
    Q_OBJECT

public:
    TestWindowController();
    int willCloseCount = 0;
    int becameKeyCount = 0;
    void windowWillClose() override { ++willCloseCount; }
    void windowDidBecomeKey() override { ++becameKeyCount; }
};
