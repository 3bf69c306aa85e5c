// The image document: creation, reading, taking in other pictures, counting edits, the launch's
// blank picture and the save actions while a video shows.
#include "documents/support/ImageDocumentsFixture.h"
#include "documents/Prompter.h"
#include "documents/support/ScriptedPrompter.h"

#include "files/KVPFile.h"
#include "files/MetadataStore.h"
#include "files/PictureFile.h"
#include "files/PicturePrefetch.h"
#include "model/CanvasModel.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {

// Returns the value of the first fact with this label, or an empty string if there is none.
QString factValue(const ImageDocument *document, const QString &label)
{
    for (const PictureFact &fact : document->metadata()->facts())
        if (fact.label == label)
            return fact.value;
    return {};
}

// The pixels are left unset: the test looks at the number of frames, their size and the JPEG flag,
// not at the picture.
DecodedPicture decodedOf(int width, int height, bool jpeg, int frames = 1)
{
    DecodedPicture picture;
    for (int i = 0; i < frames; ++i)
        picture.frames.append(TimedImage{QImage(width, height, QImage::Format_RGBA8888_Premultiplied), 0.1});
    picture.isJPEG = jpeg;
    return picture;
}

TEST(ImageDocumentQuickCopy, OnlyOneLargeJPEGFrameGetsAQuickCopy)
{
    // The limit is 4,000,000 pixels and includes that number: 2000 × 2000 reaches it exactly, and
    // 1999 × 2001 falls one short. The two 3000 × 3000 pictures are large enough but fail for not
    // being a JPEG and for having two frames.
    EXPECT_TRUE(ImageDocument::wantsQuickCopy(decodedOf(2000, 2000, true)));
    EXPECT_FALSE(ImageDocument::wantsQuickCopy(decodedOf(1999, 2001, true)));  // 3,999,999 pixels
    EXPECT_FALSE(ImageDocument::wantsQuickCopy(decodedOf(3000, 3000, false)));
    EXPECT_FALSE(ImageDocument::wantsQuickCopy(decodedOf(3000, 3000, true, 2)));
}

TEST_F(ImageDocumentsFixture, ALargeJPEGShowsItsQuickCopyFirst)
{
    // 4600 × 900 is 4,140,000 pixels, just enough for a quick copy, and its long side exceeds the
    // screen side, so the copy is smaller than the picture.
    const QString file = writeFile(QStringLiteral("wide.jpg"), encoded(TestImages::asymmetric(4600, 900), PictureType::jpeg()));
    ImageDocument *document = open(file);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->canvas()->screenSeed);
    // Subsampled by 2 for the default screen side of 3024.
    EXPECT_EQ(document->canvas()->screenSeed->image.size(), QSize(2300, 450));
    // The canvas has the picture's full width even while the seed shown first is half as wide.
    EXPECT_EQ(document->canvas()->width, 4600);
}

namespace {

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a document shows and holds after reading a file.
struct ReadPicture {
    QSize size;
    QImage pixels;
    QImage thumbnail;
    QImage seed;
    QList<PictureFact> facts;
};

// Takes what a user would see from the first layer of the first frame. The seed stays a null image
// if the document has none, and two null images compare equal, so pictures without a quick copy
// can be compared the same way.
ReadPicture readPicture(ImageDocument *document)
{
    ReadPicture read;
    CanvasModel *model = document->canvas();
    read.size = QSize(model->width, model->height);
    const CanvasSnapshot snapshot = model->snapshot();
    read.pixels = snapshot.frames.first().layers.first().pixels;
    read.thumbnail = snapshot.frames.first().thumbnail;
    if (model->screenSeed)
        read.seed = model->screenSeed->image;
    read.facts = document->metadata()->facts();
    return read;
}

} // namespace

// Opens each file once plainly as the reference and once after a prefetch, and expects the same
// size, pixels, thumbnail, seed and facts. The last part shows that a prefetch is matched by the
// file's bytes and not by its path.
TEST_F(ImageDocumentsFixture, APictureDecodedAheadOpensAsItWouldHaveWithoutAndOnlyForItsOwnBytes)
{
    for (const QString &name : {QStringLiteral("wide.jpg"), QStringLiteral("small.png")}) {
        SCOPED_TRACE(name.toStdString());
        const QString type = name.endsWith(QLatin1String(".jpg")) ? PictureType::jpeg() : PictureType::png();
        // The 4600 × 900 JPEG is large enough for a quick copy, the 60 × 900 PNG is not, so both
        // ways of opening are compared.
        const QString file = writeFile(name, encoded(TestImages::asymmetric(name == QLatin1String("wide.jpg") ? 4600 : 60, 900), type));
        ImageDocument *plain = open(file);
        ASSERT_TRUE(plain);
        const ReadPicture expected = readPicture(plain);
        // The reference document is closed and gone before the same file is opened again, so the
        // second result cannot come from the first document.
        plain->close();
        settle();

        PicturePrefetch::start(file);
        ImageDocument *ahead = open(file);
        ASSERT_TRUE(ahead);
        const ReadPicture got = readPicture(ahead);
        EXPECT_EQ(got.size, expected.size);
        EXPECT_EQ(got.pixels, expected.pixels);
        EXPECT_EQ(got.thumbnail, expected.thumbnail);
        EXPECT_EQ(got.seed, expected.seed);
        EXPECT_EQ(got.facts, expected.facts);
        // Taken: nothing is left for another reader.
        EXPECT_FALSE(PicturePrefetch::take(readFileBytes(file)).has_value());
        ahead->close();
        settle();
    }

    // The file changed after the prefetch read it: the document shows what the file holds now.
    const QString file = writeFile(QStringLiteral("changed.png"), encoded(TestImages::filled(20, 10, Qt::red), PictureType::png()));
    PicturePrefetch::start(file);
    // Bytes that match nothing yield no picture, but the call still waits until the prefetch has
    // read the red file. Without the wait, the prefetch might read the blue one written next, and
    // the test would prove nothing.
    ASSERT_TRUE(PicturePrefetch::take(QByteArray("no picture")) == std::nullopt);  // waits for its read
    writeFile(QStringLiteral("changed.png"), encoded(TestImages::filled(30, 10, Qt::blue), PictureType::png()));
    ImageDocument *changed = open(file);
    ASSERT_TRUE(changed);
    // The red picture was 20 wide and the blue one is 30, so the width already tells which one was
    // opened.
    EXPECT_EQ(changed->canvas()->width, 30);
    EXPECT_EQ(TestImages::pixel(changed->canvas()->snapshot().frames.first().layers.first().pixels, 1, 1), QColor(Qt::blue));
    // The red picture was never taken, so it is dropped here and cannot reach a later test.
    PicturePrefetch::drop();
}

TEST_F(ImageDocumentsFixture, ReadingSetsPagesFactsAndMetadata)
{
    // A three-page TIFF (ImageMagick's "convert -size 8x8 xc:red xc:green xc:blue") reads its
    // first page.
    ImageDocument *fromTiff = open(QStringLiteral(KOLVANE_TEST_DATA "/three-pages.tiff"));
    ASSERT_TRUE(fromTiff);
    // Of the three pages the first is shown, and the other two are counted as skipped.
    EXPECT_EQ(fromTiff->skippedPages, 2);

    Result<QByteArray> package = KVPFile::write(CanvasModel::blank(10, 10)->snapshot(), std::nullopt);
    ASSERT_TRUE(package);
    ImageDocument *fromPackage = open(writeFile(QStringLiteral("p.kvp"), *package));
    ASSERT_TRUE(fromPackage);
    // The facts of a package depend on its size in bytes alone here, so the test can work them out
    // from what it wrote.
    EXPECT_EQ(fromPackage->metadata()->facts(), PictureFile::packageFacts(package->size()));
    EXPECT_EQ(fromPackage->metadata()->facts().size(), 2);
    EXPECT_EQ(factValue(fromPackage, QStringLiteral("Format")), "KVP");
    EXPECT_EQ(fromPackage->skippedPages, 0);
    EXPECT_EQ(fromPackage->fileType(), PictureType::layerPackage());
}

// A failed read must leave the document as it was: the same canvas object, not an equal copy, and
// the same facts. So decoding has to succeed before anything is replaced.
TEST_F(ImageDocumentsFixture, ACorruptFileKeepsThePreviousCanvas)
{
    ImageDocument *document = open(writeFile(QStringLiteral("a.png"), encoded(TestImages::asymmetric(12, 8), PictureType::png())));
    ASSERT_TRUE(document);
    CanvasModel *before = document->canvas();
    const QList<PictureFact> facts = document->metadata()->facts();
    const Result<void> read = document->readFromData("not a picture", PictureType::png());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ErrorCode::fileReadCorrupt);
    EXPECT_EQ(document->canvas(), before);
    EXPECT_EQ(document->canvas()->width, 12);
    EXPECT_EQ(document->metadata()->facts(), facts);
}

// A read puts a new canvas in place and has every window rebuild its content at once, while the
// refit waits for a later turn of the loop. The old canvas has to live until then.
TEST_F(ImageDocumentsFixture, ReadingRebuildsEveryWindowAndRefitsLater)
{
    ImageDocument *document = open(writeFile(QStringLiteral("a.png"), encoded(TestImages::asymmetric(12, 8), PictureType::png())));
    ASSERT_TRUE(document);
    ASSERT_EQ(windows->made.size(), 1);
    // Opening made one window; this adds a second, so the test can tell that both are rebuilt and
    // not just the first.
    document->makeWindowControllers();
    ASSERT_EQ(windows->made.size(), 2);
    for (FakeEditorController *window : windows->made)
        window->calls.clear();
    // QPointer turns null when the object is deleted, which lets the test see when the old canvas
    // goes.
    QPointer<CanvasModel> old = document->canvas();
    document->acceptedLoss = QStringLiteral("combine the layers into one picture");
    ASSERT_TRUE(document->read(encoded(TestImages::asymmetric(6, 4), PictureType::png()), PictureType::png()));
    EXPECT_NE(document->canvas(), old.data());
    // The new canvas has to record its steps in the document's undo manager, or edits after a read
    // could not be undone through the document.
    EXPECT_EQ(document->canvas()->undoManager, document->undoManager());
    // A loss accepted for the old picture must not carry over to the new one.
    EXPECT_FALSE(document->acceptedLoss);
    for (FakeEditorController *window : windows->made)
        EXPECT_EQ(window->calls, (QStringList{"stopPlaying", "setAdjusting false", "setUpContent"}));
    EXPECT_TRUE(old);  // the windows may still point at it this turn
    // Runs the queued refit and the old canvas's deferred deletion, both checked next.
    settle();
    for (FakeEditorController *window : windows->made)
        EXPECT_EQ(window->calls.last(), "refitAfterRebuild");
    EXPECT_FALSE(old);
}

// Selecting is an undo step but no change to the picture, so it leaves viewer mode, serial and
// edited state alone. The first drawing ends viewer mode in both windows with a note; the second
// must not repeat the note.
TEST_F(ImageDocumentsFixture, TheFirstRealChangeLeavesViewerModeInEveryWindow)
{
    // Has to be set before the document is opened, since the windows take it when they are made.
    windows->viewingAtStart = true;
    ImageDocument *document = open(writeFile(QStringLiteral("a.png"), encoded(TestImages::asymmetric(12, 8), PictureType::png())));
    ASSERT_TRUE(document);
    document->makeWindowControllers();
    ASSERT_EQ(windows->made.size(), 2);

    // A selection step changes nothing.
    const qint64 serial = document->editSerial;
    QPainterPath square;
    square.addRect(0, 0, 4, 4);
    const std::optional<Selection> selection = Selection::fromPath(square, false, 12, 8);
    ASSERT_TRUE(selection);
    document->canvas()->applySelection(*selection, SelectionMode::replace, QStringLiteral("Select"));
    // Closes the selection's step now, so a step wrongly counted as a change would already show in
    // the checks below.
    document->undoManager()->closeOpenStep();
    EXPECT_EQ(document->editSerial, serial);
    EXPECT_FALSE(document->isDocumentEdited());
    for (FakeEditorController *window : windows->made)
        EXPECT_TRUE(window->viewing);

    draw(document);
    EXPECT_EQ(document->editSerial, serial + 1);
    for (FakeEditorController *window : windows->made) {
        EXPECT_FALSE(window->viewing);
        EXPECT_EQ(window->calls.filter(QStringLiteral("setNote")),
                  QStringList{QStringLiteral("setNote Edit mode · the wheel now zooms")});
    }
    draw(document);
    for (FakeEditorController *window : windows->made)
        EXPECT_EQ(window->calls.filter(QStringLiteral("setNote")).size(), 1);
}

// Once the document is back at its saved content, there is nothing left to recover, so the copy
// made for it has to go from the disk and from the list of copies.
TEST_F(ImageDocumentsFixture, UndoingBackToTheSaveDeletesTheRecoveryCopy)
{
    ImageDocument *document = open(writeFile(QStringLiteral("a.png"), encoded(TestImages::asymmetric(12, 8), PictureType::png())));
    ASSERT_TRUE(document);
    draw(document);
    recovery->copyEdited();
    // The copy is written in the background, so the test waits for that work before it looks for
    // the file.
    drain();
    const QString copy = recovery->packagePath(document->recoveryID);
    // Without this check, a copy that was never written would pass the test for its deletion.
    ASSERT_TRUE(QFileInfo::exists(copy));
    document->undoManager()->undo();
    EXPECT_FALSE(document->isDocumentEdited());
    // The deletion is background work as well and needs its own wait.
    drain();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(recovery->copied().contains(document->recoveryID));
}

// While the document has changes, load() does nothing, and picture, name and edited state stay.
// Once the undo has made it clean, the same call takes the picture in.
TEST_F(ImageDocumentsFixture, LoadTakesInAnotherPictureOnlyWhileUnedited)
{
    ImageDocument *document = open(writeFile(QStringLiteral("a.png"), encoded(TestImages::asymmetric(12, 8), PictureType::png())));
    ASSERT_TRUE(document);
    Result<PictureFile> next =
        PictureFile::open(QUrl::fromLocalFile(writeFile(QStringLiteral("b.jpg"), encoded(TestImages::asymmetric(6, 4), PictureType::jpeg()))));
    ASSERT_TRUE(next);

    draw(document);
    document->load(*next);
    EXPECT_EQ(document->canvas()->width, 12);
    EXPECT_EQ(document->displayName(), "a.png");
    EXPECT_TRUE(document->isDocumentEdited());

    document->undoManager()->undo();
    // Unlike a read, which makes a new canvas, load() fills the existing one, so the pointer is
    // kept here and compared afterwards.
    CanvasModel *model = document->canvas();
    // This value and the next are set to something other than what a new picture starts with, so
    // the checks below can see that load() resets both.
    document->acceptedLoss = QStringLiteral("x");
    document->keepTransparency = false;
    document->load(*next);
    EXPECT_EQ(document->canvas(), model);
    EXPECT_EQ(document->canvas()->width, 6);
    EXPECT_EQ(document->fileURL(), next->url);
    EXPECT_EQ(document->fileType(), PictureType::jpeg());
    EXPECT_EQ(document->displayName(), "b.jpg");
    EXPECT_FALSE(document->isDocumentEdited());
    // The undone drawing could still be redone before the load; the old steps belong to the
    // previous picture and must not be undone into the new one.
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->acceptedLoss);
    EXPECT_TRUE(document->keepTransparency);
    EXPECT_EQ(windows->made.first()->window()->windowTitle(), "b.jpg[*]");
}

// Neither a video nor a photo becomes the document's file. The URL stays empty while sourceURL()
// still tells where the picture came from, and loading one kind clears the reference to the other.
TEST_F(ImageDocumentsFixture, LoadingAVideoOrAPhotoTakesItsTitleAndNoFile)
{
    ImageDocument *document = open(writeFile(QStringLiteral("a.png"), encoded(TestImages::asymmetric(12, 8), PictureType::png())));
    ASSERT_TRUE(document);
    PictureFile video;
    video.url = QUrl::fromLocalFile(path(QStringLiteral("clip.mp4")));
    video.type = QStringLiteral("public.mpeg-4");
    video.snapshot = CanvasModel::blank(16, 9)->snapshot();
    video.video = VideoSource{video.url, QSizeF(16, 9), 3, 30};
    // Put there beforehand, so the check after the load shows that a video removes the photo left
    // by the previous picture.
    document->photo = PhotoRef{QStringLiteral("A"), QStringLiteral("all")};
    document->load(video);
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_FALSE(document->photo);
    // The video has no title of its own here, so the name is its file name without the extension.
    EXPECT_EQ(document->displayName(), "clip");
    EXPECT_EQ(document->sourceURL(), video.url);
    EXPECT_FALSE(document->fileModificationDate());

    PictureFile photo;
    photo.url = PhotoRef{QStringLiteral("B"), QStringLiteral("all")}.url();
    photo.type = PictureType::jpeg();
    photo.title = QStringLiteral("Beach");
    photo.snapshot = CanvasModel::blank(5, 5)->snapshot();
    document->load(photo);
    EXPECT_TRUE(document->fileURL().isEmpty());
    ASSERT_TRUE(document->photo);
    EXPECT_EQ(document->photo->asset, "B");
    EXPECT_FALSE(document->video);
    // The photo's title is used as it is, as its URL holds an asset and not a readable file name.
    EXPECT_EQ(document->displayName(), "Beach");
    EXPECT_EQ(document->sourceURL(), photo.url);
}

// The error has to reach the caller, and no half-opened document may stay in the controller.
TEST_F(ImageDocumentsFixture, OpeningAPhotoEndsInThePhotoLibrarysError)
{
    const std::optional<Error> error = openError(PhotoRef{QStringLiteral("A"), QStringLiteral("all")}.url());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::fileReadNoSuchFile);
    EXPECT_TRUE(controller->documents().isEmpty());
}

TEST_F(ImageDocumentsFixture, AnErrorsRecoverySuggestionIsTheAlertsInformativeText)
{
    ScriptedPrompter prompter;
    // One answer for each of the two alerts raised below.
    prompter.answer(0).answer(0);
    presentError(Error::make(ErrorCode::kolvaneRefused, QStringLiteral("Photos does not let this photo be changed."),
                             QStringLiteral("Shared photos and some synced photos are read-only. Save As… keeps your "
                                            "changes as a file.")),
                 QStringLiteral("IMG_1"), ErrorContext::saving);
    presentError(Error::make(ErrorCode::fileWriteUnknown), QStringLiteral("IMG_1"), ErrorContext::saving);
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts()[0].message, QStringLiteral("Photos does not let this photo be changed."));
    EXPECT_EQ(prompter.alerts()[0].informativeText,
              QStringLiteral("Shared photos and some synced photos are read-only. Save As… keeps your changes as a file."));
    // An error without a suggestion leaves the informative text empty instead of filling in a
    // general one.
    EXPECT_EQ(prompter.alerts()[1].informativeText, QString());
}

// Runs twice, with the blank picture untouched and drawn on. Untouched, it closes once a file is
// opened; drawn on, it stays, since closing it would lose the drawing.
TEST_F(ImageDocumentsFixture, TheLaunchBlankGivesWayToTheFirstPictureUnlessDrawnOn)
{
    for (const bool drawn : {false, true}) {
        // The flag marks just the next document. Making that document clears it, so the second
        // untitled one below is an ordinary document.
        ImageDocument::nextIsFirstBlank = true;
        ImageDocument *blank = untitled();
        ASSERT_TRUE(blank);
        EXPECT_TRUE(blank->isFirstBlank);
        EXPECT_FALSE(ImageDocument::nextIsFirstBlank);
        // Turns null when the blank is deleted, so it can be read safely after the loop has run.
        QPointer<ImageDocument> alive(blank);
        // A new untitled document closes nothing.
        ASSERT_TRUE(untitled());
        settle();
        ASSERT_TRUE(alive);
        if (drawn)
            draw(blank);
        ASSERT_TRUE(open(writeFile(QStringLiteral("p%1.png").arg(drawn), encoded(TestImages::asymmetric(4, 4), PictureType::png()))));
        EXPECT_TRUE(alive) << "closed only after one turn of the loop";
        settle();
        // The picture has been opened either way, so the blank must survive exactly when it was
        // drawn on.
        EXPECT_EQ(bool(alive), drawn);
        if (alive)
            alive->close();
        settle();
    }
}

// A video frame on show is not the document's own content, so each action that would write,
// duplicate or revert it is refused by name.
TEST_F(ImageDocumentsFixture, WhileAVideoShowsTheSaveActionsAreDisabled)
{
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    document->video = VideoSource{QUrl::fromLocalFile(path(QStringLiteral("clip.mp4"))), QSizeF(16, 9), 3, 30};
    for (const char *name : {"saveDocument", "saveDocumentAs", "saveDocumentTo", "duplicateDocument",
                             "revertDocumentToSaved", "savePackage"}) {
        QAction action;
        action.setObjectName(QString::fromLatin1(name));
        EXPECT_EQ(document->validateUserInterfaceItem(&action), false) << name;
    }
    // With the video gone, Save is available again without reloading the document, so the state is
    // worked out at each validation.
    document->video.reset();
    QAction save;
    save.setObjectName(QStringLiteral("saveDocument"));
    EXPECT_EQ(document->validateUserInterfaceItem(&save), true);
}

// The static "next" values are read when a document is made. The image is used up by the first
// one, while the blank size stays for those that follow.
TEST_F(ImageDocumentsFixture, NewDocumentsStartFromTheNextValues)
{
    ImageDocument::nextImage = TestImages::asymmetric(30, 20);
    ImageDocument::nextSaveFolder = QUrl::fromLocalFile(folder);
    ImageDocument *fromImage = untitled();
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->canvas()->width, 30);
    EXPECT_EQ(fromImage->canvas()->frames.size(), 1);
    EXPECT_EQ(fromImage->canvas()->frames.first().delay, 0.1);
    EXPECT_FALSE(ImageDocument::nextImage);
    EXPECT_EQ(fromImage->saveFolder, QUrl::fromLocalFile(folder));
    EXPECT_EQ(fromImage->undoManager()->levelsOfUndo(), 60);
    // Canvas and metadata edits share one undo manager, so they are undone in the order they were
    // made.
    EXPECT_EQ(fromImage->metadata()->undoManager, fromImage->undoManager());

    // Fractions are cut off and a side is at least 1: 99.9 gives 99, and 0.4 would give 0 and is
    // raised to 1.
    ImageDocument::nextBlankSize = QSizeF(99.9, 0.4);
    ImageDocument *blank = untitled();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->canvas()->width, 99);
    EXPECT_EQ(blank->canvas()->height, 1);
    EXPECT_EQ(ImageDocument::nextBlankSize, QSizeF(99.9, 0.4));
}

// Sizes that cannot become a canvas have to be refused before any pixel memory is asked for, with
// a message for the user and no document left in the controller.
TEST_F(ImageDocumentsFixture, AnImpossibleBlankSizeFailsWithoutAllocating)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second size passes a check for finite numbers but comes to 10,000,000,000 pixels, or 40
    // GB at four bytes each. NaN is false in every ordered comparison, so a simple range test can
    // let it through.
    for (const QSizeF size : {QSizeF(nan, 600), QSizeF(100000, 100000), QSizeF(800, INFINITY)}) {
        ImageDocument::nextBlankSize = size;
        Result<Document *> made = controller->openUntitledDocumentAndDisplay(false);
        ASSERT_FALSE(made);
        EXPECT_FALSE(made.error().message.isEmpty());
    }
    EXPECT_TRUE(controller->documents().isEmpty());
}

} // namespace
