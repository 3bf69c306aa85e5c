/*
 * Gives each test its own folder, defaults store, document controller and recovery store, and
 * takes them down again. Tests open or create documents through the controller, edit them with
 * draw() and call drain() before they look at recovery files. The recovery store and the window
 * maker are installed globally, so TearDown() has to put them back. The open helpers return what a
 * completion callback stored, so they depend on that callback running before the controller's call
 * returns.
 */
#include "documents/support/ImageDocumentsFixture.h"

#include "model/CanvasModel.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureEncoder.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

void ImageDocumentsFixture::SetUp()
{
    // The random id keeps tests, and test programs running side by side, out of each other's
    // files.
    folder = TestImages::freshFolder(QStringLiteral("image-documents-") + QUuid::createUuid().toString(QUuid::Id128));
    store = std::make_unique<DefaultsStore>(QStringLiteral("test.image-documents"), folder + QStringLiteral("/defaults"));
    controller = std::make_unique<DocumentController>(store.get());
    controller->setDocumentMaker(
        &ImageDocument::makeDocument,
        QStringLiteral("public.png"));
    recovery = std::make_unique<Recovery>(folder + QStringLiteral("/Recovery"));
    // Replaces the real mouse state, so a button held down on the machine cannot hold back a copy.
    recovery->mouseButtonsDown = [] { return false; };
    previousRecovery = Recovery::setShared(recovery.get());
    windows = std::make_unique<FakeEditorController::Installer>();
}

void ImageDocumentsFixture::TearDown()
{
    // The controller goes first, while the recovery store and the fake window maker are still in
    // place for whatever closing needs. Deferred deletions and queued recovery work are then
    // finished before those two are removed.
    controller.reset();
    settle();
    drain();
    windows.reset();
    // The shared pointer must stop referring to this store before the store is freed.
    Recovery::setShared(previousRecovery);
    recovery.reset();
    // These are static and would otherwise carry one test's settings for new documents into the
    // next.
    ImageDocument::nextImage.reset();
    ImageDocument::nextBlankSize = QSizeF(800, 600);
    ImageDocument::nextBackground.reset();
    ImageDocument::nextIsFirstBlank = false;
    ImageDocument::nextSaveFolder.reset();
}

QString ImageDocumentsFixture::path(const QString &name) const
{
    return folder + QLatin1Char('/') + name;
}

QString ImageDocumentsFixture::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path(name);
}

QByteArray ImageDocumentsFixture::encoded(const QImage &image, const QString &type)
{
    Result<QByteArray> bytes = encodePicture({TimedImage{image, 0.1}}, 0, type, std::nullopt, 0.9);
    EXPECT_TRUE(bytes);
    return bytes.value_or(QByteArray());
}

ImageDocument *ImageDocumentsFixture::open(const QString &filePath, bool display)
{
    Document *opened = nullptr;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(filePath), display,
                                              [&](Document *document, bool, const std::optional<Error> &error) {
                                                  EXPECT_FALSE(error) << (error ? error->message.toStdString() : "");
                                                  opened = document;
                                              });
    return qobject_cast<ImageDocument *>(opened);
}

std::optional<Error> ImageDocumentsFixture::openError(const QUrl &url)
{
    std::optional<Error> result;
    controller->openDocumentWithContentsOfURL(url, false, [&](Document *document, bool, const std::optional<Error> &error) {
        EXPECT_FALSE(document);
        result = error;
    });
    return result;
}

ImageDocument *ImageDocumentsFixture::untitled()
{
    Result<Document *> document = controller->openUntitledDocumentAndDisplay(false);
    EXPECT_TRUE(document);
    return document ? qobject_cast<ImageDocument *>(*document) : nullptr;
}

void ImageDocumentsFixture::settle()
{
    // Handling one event can post another, such as a deletion that causes further deletions, so a
    // few rounds are made.
    for (int i = 0; i < 3; ++i) {
        // processEvents() does not by itself deliver deleteLater() requests made outside a running
        // event loop, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void ImageDocumentsFixture::drain()
{
    if (recovery) {
        recovery->queue().waitUntilIdle();
        // Delivers what the finished work may have posted back to this thread.
        settle();
    }
}

void ImageDocumentsFixture::draw(ImageDocument *document)
{
    document->canvas()->newLayer();
    // Ends the undo step, so each draw() is a step of its own and one undo() takes back exactly
    // one of them.
    document->undoManager()->closeOpenStep();
}
