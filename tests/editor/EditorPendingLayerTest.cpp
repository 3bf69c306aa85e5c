// A large JPEG opened in a window of its own shows its quick copy while its full decode runs: the
// window comes at the picture's size and title, nothing reads the stand-in as the picture (the
// commands are off, a save waits for the layer, the Info tab shows the header's facts), and the
// full layer takes its place; Cancel of the progress, a failed decode and closing the window
// all end the open with the window gone.
#include "HeldDecodesFixture.h"

#include "canvas/CanvasView.h"
#include "documents/OpenProgress.h"
#include "editor/ActionPayload.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "files/QuickCopy.h"
#include "model/CanvasModel.h"
#include "panels/LayersTab.h"
#include "panels/StatusStrip.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/UndoManager.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/CodecEngine.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/HeldDecodes.h"
#include "support/TestImages.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QWindow>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Filled in by the completion that begin() passes to the controller. The count lets a test tell no
// call, one call and a repeated call apart, and the QPointer reads null both when no document was
// handed over and when that document has since been deleted.
struct Opened {
    int calls = 0;
    QPointer<Document> document;
    std::optional<Error> error;
};

class EditorPendingLayer : public HeldDecodesFixture {
protected:
    void SetUp() override
    {
        HeldDecodesFixture::SetUp();
        controller->setReadsInBackground(true);
        // The size is repeated as text in the "Stored size" check of the first test, so a change
        // here has to be made there too.
        photo = TestImages::asymmetric(2400, 1800);
        file = writeFile(QStringLiteral("harbour.jpg"), encoded(photo, PictureType::jpeg()));
    }

    // Starts the open and hands back its result record without waiting for the completion. The
    // lambda holds its own shared pointer, so the record outlives a test that returns early and a
    // late completion still has somewhere to write.
    std::shared_ptr<Opened> begin()
    {
        auto opened = std::make_shared<Opened>();
        controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(file), true,
                                                  [opened](Document *document, bool, const std::optional<Error> &error) {
                                                      ++opened->calls;
                                                      opened->document = document;
                                                      opened->error = error;
                                                  });
        return opened;
    }
    // The document once its quick copy shows, the full decode still held.
    ImageDocument *pending()
    {
        // Waits on the controller's document list and not on the completion, which does not come
        // while the decode is held. The checks here are EXPECT because ASSERT cannot be used in a
        // function that returns a value, so callers have to test the result for null themselves.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !controller->documents().isEmpty(); }, 20000));
        auto *document = controller->documents().isEmpty() ? nullptr : qobject_cast<ImageDocument *>(controller->documents().first());
        // A document without a pending layer is reported as a failure here but still returned, so
        // the caller's own null check passes and the test runs on.
        EXPECT_TRUE(document && document->hasPendingLayer());
        return document;
    }
    static bool finished(const std::shared_ptr<Opened> &opened)
    {
        // Returns true at once when the completion has already run, otherwise keeps the event loop
        // going for up to 20 seconds. The result is returned for the caller to assert on.
        return QTest::qWaitFor([&] { return opened->calls > 0; }, 20000);
    }
    QImage photo;
    QString file;
};

TEST_F(EditorPendingLayer, TheQuickCopyShowsAtThePicturesSizeAndTitleUntilTheLayerReplacesIt)
{
    const std::shared_ptr<Opened> opened = begin();
    ImageDocument *document = pending();
    ASSERT_TRUE(document);
    EXPECT_EQ(opened->calls, 0) << "the completion waits for the layer";
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    show(window);
    CanvasModel &model = *document->canvas();
    EXPECT_EQ(QSize(model.width, model.height), photo.size());
    const QString title = window->frame()->windowHandle()->title();
    EXPECT_TRUE(title.contains(QStringLiteral("harbour.jpg"))) << title.toStdString();
    const auto *strip = window->window()->findChild<StatusStrip *>();
    ASSERT_TRUE(strip);
    saveShot(window, QStringLiteral("window-still-opening"));
    // isVisibleTo(strip) asks whether the label would show if the strip did, so the result does
    // not depend on the window really being on the screen.
    EXPECT_TRUE(strip->openingLabel()->isVisibleTo(strip));
    EXPECT_EQ(strip->openingLabel()->text(), StatusStrip::stillOpeningText());
    EXPECT_FALSE(strip->exportButton()->isEnabled());
    EXPECT_FALSE(strip->sizeMenuButton()->isEnabled());
    const auto *layers = window->window()->findChild<LayersTab *>();
    ASSERT_TRUE(layers);
    EXPECT_FALSE(layers->isEnabled()) << "the stand-in's layer takes no changes";

    // The Info tab has the header's facts, and takes no metadata meanwhile.
    const QList<PictureFact> facts = document->metadata()->facts();
    EXPECT_TRUE(facts.contains(PictureFact{QStringLiteral("Format"), QStringLiteral("JPEG")}));
    EXPECT_TRUE(facts.contains(PictureFact{QStringLiteral("Stored size"), QStringLiteral("2400 \u00D7 1800 px")}));
    // The number of bytes depends on the JPEG encoder, so only the label is looked for, while the
    // two facts above are compared with their values.
    EXPECT_TRUE(std::any_of(facts.begin(), facts.end(), [](const PictureFact &f) { return f.label == QStringLiteral("File size"); }));
    // Applying metadata would normally count as an edit, so an unedited document afterwards shows
    // that the call was ignored.
    document->metadata()->apply(ImageMetadata::fromXmpPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"), QStringLiteral("Edit Metadata"));
    EXPECT_FALSE(document->isDocumentEdited());

    // A brush stroke across the canvas changes nothing.
    CanvasView *canvas = window->canvasView();
    ASSERT_TRUE(canvas);
    const QPoint middle = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, middle);
    QTest::mouseMove(canvas, middle + QPoint(40, 30));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, middle + QPoint(40, 30));
    turn();
    // The undo stack and the edited flag are checked separately, since a stroke could leave a
    // trace in either one.
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());

    // Everything above depends on the full decode being held; from here on the layer may arrive
    // whenever events are processed.
    heldDecodes().release();
    ASSERT_TRUE(finished(opened));
    EXPECT_FALSE(opened->error);
    // The layer is swapped inside the same document, which is why the pointer taken while it was
    // pending can still be used below.
    EXPECT_EQ(opened->document, document) << "the document shown is the one opened";
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_FALSE(document->hasPendingLayer());
    turn();
    // The canvas, the window and the strip are looked up again instead of reusing the earlier
    // ones, so the checks do not rely on those objects outliving the swap.
    const CanvasModel &full = *document->canvas();
    EXPECT_EQ(QSize(full.width, full.height), photo.size());
    ASSERT_EQ(full.layers.size(), 1u);
    // The backing's own size is what proves the swap, because the canvas size was the same before
    // it.
    EXPECT_EQ(full.layers.front()->backing().size(), photo.size()) << "the layer is the full decode";
    const auto *after = windowOf(document)->window()->findChild<StatusStrip *>();
    ASSERT_TRUE(after);
    saveShot(windowOf(document), QStringLiteral("window-opened"));
    EXPECT_FALSE(after->openingLabel()->isVisibleTo(after));
    EXPECT_TRUE(windowOf(document)->window()->findChild<LayersTab *>()->isEnabled());
    EXPECT_FALSE(document->metadata()->isReading());
    // value(0) gives an empty URL for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(controller->recentDocumentURLs().value(0), QUrl::fromLocalFile(file));
}

TEST_F(EditorPendingLayer, EveryCommandThatReadsThePictureWaitsForTheLayer)
{
    const std::shared_ptr<Opened> opened = begin();
    ImageDocument *document = pending();
    ASSERT_TRUE(document);
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    show(window);

    // Each is off while the picture is still opening and on once its layer is there.
    const char *const waiting[] = {
        // The clipboard and the selection.
        "copy", "copyCombined", "selectAll", "invertSelection", "startMoving", "fillWithPrimary", "fillWithSecondary",
        // The picture.
        "resizeImage", "rescale", "resizeCanvas", "rotateCW", "rotateCCW", "rotate180", "flipHorizontal", "flipVertical",
        // Filters and adjustments.
        "invertColors", "grayscale", "adjustColors", "showFilter",
        // Layers and frames.
        "newLayer", "duplicateLayer", "newFrame", "duplicateFrame",
        // Colours picked from the picture.
        "pickLeftColor", "pickRightColor",
        // Writing it out, and leaving it for another picture.
        "exportImage", "savePackage", "share", "addToPhotos", "saveDocument", "saveDocumentAs", "saveDocumentTo",
        "duplicateDocument", "toggleViewer",
    };
    for (const char *selector : waiting)
        EXPECT_FALSE(enabled(window, document, QString::fromLatin1(selector))) << selector << " while opening";
    // What reads nothing of the picture stays.
    for (const char *selector : {"zoomIn", "actualSize", "toggleSidePanel", "chooseTool", "showMetadata"})
        EXPECT_TRUE(enabled(window, document, QString::fromLatin1(selector))) << selector << " while opening";

    heldDecodes().release();
    ASSERT_TRUE(finished(opened));
    turn();
    window = windowOf(document);
    ASSERT_TRUE(window);
    // The same list is run a second time so that a command which is off for some unrelated reason
    // cannot pass as one that waits for the layer.
    for (const char *selector : waiting)
        EXPECT_TRUE(enabled(window, document, QString::fromLatin1(selector))) << selector << " once the layer is there";
}

TEST_F(EditorPendingLayer, ASaveDuringTheWaitWritesTheFullPictureOnceItIsThereAndNeverTheQuickCopy)
{
    const std::shared_ptr<Opened> opened = begin();
    ImageDocument *document = pending();
    ASSERT_TRUE(document);

    EXPECT_FALSE(document->dataOfType(PictureType::png())) << "no bytes of the stand-in";
    const QString copy = path(QStringLiteral("copy.png"));
    // Counted and not just flagged, so that a save completing twice fails the check for exactly
    // one call.
    int saved = 0;
    std::optional<Error> saveError;
    document->saveToURL(QUrl::fromLocalFile(copy), PictureType::png(), SaveOperation::saveTo,
                        [&](const std::optional<Error> &error) {
                            ++saved;
                            saveError = error;
                        });
    turn();
    EXPECT_EQ(saved, 0) << "the save waits";
    EXPECT_FALSE(QFile::exists(copy)) << "nothing is written meanwhile";

    heldDecodes().release();
    ASSERT_TRUE(finished(opened));
    // The open and the save report through separate completions, so the save gets a wait of its
    // own and no order between the two is assumed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved > 0; }, 20000));
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(saveError);
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Result<DecodedPicture> back = CodecEngine::get().decodePicture(written.readAll(), {});
    ASSERT_TRUE(back);
    // JPEG is lossy, so the saved file is compared with a decode of the same JPEG bytes and not
    // with the photo they were made from. PNG loses nothing, which allows an exact comparison.
    const Result<DecodedPicture> full = CodecEngine::get().decodePicture(encoded(photo, PictureType::jpeg()), {});
    ASSERT_TRUE(full);
    EXPECT_EQ(back->frames.first().image.size(), photo.size());
    // Both sides are brought to one pixel format first, so that a difference in format alone does
    // not make equal pictures compare as different.
    EXPECT_EQ(back->frames.first().image.convertToFormat(QImage::Format_RGBA8888_Premultiplied),
              full->frames.first().image.convertToFormat(QImage::Format_RGBA8888_Premultiplied))
        << "the full decode's pixels, not the quick copy's scaled up";
}

TEST_F(EditorPendingLayer, CancelAFailedDecodeOrClosingTheWindowEndsTheOpenWithTheWindowGone)
{
    enum class End { cancel, failure, closing };
    struct Case {
        const char *name;
        End end;
        ErrorCode expected;
    };
    // Cancelling and closing both report userCancelled, and only the decode that fails by itself
    // reports a corrupt file.
    const Case cases[] = {
        {"Cancel of the progress", End::cancel, ErrorCode::userCancelled},
        {"a failed full decode", End::failure, ErrorCode::fileReadCorrupt},
        {"the window closed", End::closing, ErrorCode::userCancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended by releasing the decodes, so they have to be held again before
        // the next open starts.
        heldDecodes().hold();
        const std::shared_ptr<Opened> opened = begin();
        // The document and its window are expected to be deleted during the round, so both are
        // held through QPointers, which turn null instead of dangling.
        const QPointer<ImageDocument> document = pending();
        ASSERT_TRUE(document);
        const QPointer<QWidget> frame = windowOf(document)->window();
        show(windowOf(document));
        switch (c.end) {
        case End::cancel: {
            // The progress is found by the file's URL and may not exist yet when the document
            // appears, hence the wait before its sheet is used.
            ASSERT_TRUE(QTest::qWaitFor([this] { return controller->openProgress(QUrl::fromLocalFile(file)) != nullptr; }, 20000));
            QDialog *sheet = controller->openProgress(QUrl::fromLocalFile(file))->sheet();
            ASSERT_TRUE(sheet);
            sheet->reject();
            // No events are processed between reject() and this check, so the completion has to
            // run inside the call itself.
            EXPECT_EQ(opened->calls, 1) << "Cancel ends the open at once";
            break;
        }
        case End::failure:
            // Passing true makes the held decode end in failure, which is where fileReadCorrupt
            // comes from.
            heldDecodes().release(true);
            break;
        case End::closing:
            document->close();
            break;
        }
        ASSERT_TRUE(finished(opened));
        EXPECT_EQ(opened->calls, 1);
        ASSERT_TRUE(opened->error);
        EXPECT_EQ(opened->error->code, c.expected);
        EXPECT_FALSE(opened->document);
        turn();
        EXPECT_FALSE(document) << "the document went";
        // A window that is deleted and one that is only hidden both count as gone; the null test
        // comes first so that a deleted one is not touched.
        EXPECT_FALSE(frame && frame->isVisible()) << "its window went";
        EXPECT_TRUE(controller->documents().isEmpty());
        EXPECT_FALSE(controller->isOpening(QUrl::fromLocalFile(file)));
        EXPECT_TRUE(controller->recentDocumentURLs().isEmpty()) << "an open that did not end is no recent document";
        // After a cancel or a close the decode is still held at this point. Letting it end now,
        // with the open already over, gives it the chance to bring a document back, and the next
        // round needs the controller empty because it opens the same file again.
        heldDecodes().release(true);
        heldDecodes().drain();
        turn();
        EXPECT_TRUE(controller->documents().isEmpty()) << "the late decode adds nothing";
    }
}

} // namespace
