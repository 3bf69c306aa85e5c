/*
 * Gives each test a fresh folder, a defaults store inside it and a controller whose maker builds
 * test documents, and takes them down again. The controller works with the store through a plain
 * pointer, so the store is made first. Files written by the helpers go into that folder and are
 * opened through the same controller, while untitled documents are added to it directly. Closing a
 * document may leave work for the event loop, which settle() runs to its end.
 */
#include "DocumentsFixture.h"

#include "support/TestImages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QUuid>

void DocumentsFixture::SetUp()
{
    // The random part of the name keeps tests, and test processes running side by side, out of
    // each other's files and defaults.
    folder = TestImages::freshFolder(QStringLiteral("documents-") + QUuid::createUuid().toString(QUuid::Id128));
    store = std::make_unique<DefaultsStore>(QStringLiteral("test.documents"), folder + QStringLiteral("/defaults"));
    controller = std::make_unique<DocumentController>(store.get());
    controller->setDocumentMaker([] { return Result<std::unique_ptr<Document>>(std::make_unique<TestDocument>()); },
                                 QStringLiteral("public.png"));
}

void DocumentsFixture::TearDown()
{
    // The controller goes while the store still exists, and settle() then runs the deletions this
    // leaves behind. The last panel folder is static, so it is cleared or the next test would
    // start with it.
    controller.reset();
    settle();
    Document::setLastPanelFolder({});
}

QString DocumentsFixture::path(const QString &name) const
{
    return folder + QLatin1Char('/') + name;
}

QString DocumentsFixture::writeDocumentFile(const QString &name, const QByteArray &content)
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TestDocument::fileBytes(content));
    return path(name);
}

TestDocument *DocumentsFixture::open(const QString &filePath, bool display)
{
    // Filled in by the callback, which captures it by reference and so must run before the call
    // returns; the result is null if it has not, or if the document is of another class.
    Document *opened = nullptr;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(filePath), display,
                                              [&](Document *document, bool, const std::optional<Error> &error) {
                                                  EXPECT_FALSE(error) << (error ? error->message.toStdString() : "");
                                                  opened = document;
                                              });
    return qobject_cast<TestDocument *>(opened);
}

TestDocument *DocumentsFixture::addUntitled()
{
    auto *document = new TestDocument;
    controller->addDocument(document);
    return document;
}

void DocumentsFixture::settle()
{
    // processEvents() alone does not run deferred deletions posted outside a running loop, so they
    // are sent explicitly. Several rounds are made because a deletion or a queued call can post
    // further ones.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
