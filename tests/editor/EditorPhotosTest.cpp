// Photos of a fixture photo library in real editor windows: stepping through an album, saving
// the picture back into its photo, and the close question of documents without a file.
#include "EditorFixture.h"

#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/status/EditorStatus.h"
#include "files/PhotosLibrary.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"
#include "viewer/FolderBrowser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Given to browse() to reach the end of the list in one call: from 2 of 5 it has to land on 5 of
// 5, not run past the end.
constexpr int lastIndex = std::numeric_limits<int>::max();

// The tests compare these notes with the status text in full, so a change of wording or
// punctuation in the editor has to be made here too.
const QString savedNote = QStringLiteral("Saved to Photos \u00B7 Revert to Original in the Photos Library undoes it");
const QString notSavedNote = QStringLiteral("Not saved to Photos");
const QString savingNote = QStringLiteral("Saving to Photos\u2026");

// Puts a photo library of its own behind the editor for each test. openPhoto() opens a photo
// through the document controller, save() starts the write, and currentVersion() and hasEdit()
// then ask the library itself, so a test compares what was stored with what the window claims.
class EditorPhotos : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        fixture = PhotoFixtures::make(TestImages::freshFolder(QStringLiteral("editorLibrary")) +
                                      QStringLiteral("/Kolvane Library.photoslibrary"));
        // The shared library is a plain pointer to an object this fixture owns. TearDown has to
        // clear it before the fixture member is destroyed.
        PhotoLibrary::setShared(fixture.library.get());
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // An empty optional means the key was not set, which TearDown restores by removing the
        // key, not by writing a value. The setting is fixed at false meanwhile, so the expected
        // places don't depend on what the store held before.
        videosBefore = defaults->value(QStringLiteral("LMIncludeVideos"));
        (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(false));
        // Newest first: Screenshot 1, Red, Spin, Large, Shared.
        five = fixture.library->createAlbum(QStringLiteral("Five")).value_or(QString());
        // A failed assertion in SetUp makes GoogleTest skip the test body, but TearDown still runs
        // and puts the shared state back.
        ASSERT_FALSE(five.isEmpty());
        QStringList ids;
        // Added in a different order from the one the tests expect, so a listing that merely
        // followed the order of adding would fail.
        for (const char *name : {"Shared.jpg", "Red.png", "Large.jpg", "Screenshot 1.png", "Spin.gif"})
            ids.append(id(name));
        ASSERT_TRUE(fixture.library->addAssetsToAlbum(five, ids).has_value());
    }
    void TearDown() override
    {
        // The order matters: running work is drained while the library and the documents still
        // exist, then the documents close, then the browser's work is waited for, and the shared
        // library goes last.
        settleWork();
        // Loops over a copy, because closing a document can change the controller's own list while
        // the loop runs.
        for (Document *document : QList(controller->documents()))
            document->close();
        turn();
        EXPECT_TRUE(FolderBrowser::waitForAllWork(20000));
        // Done for every test, because the one that denies access sets the override and leaves the
        // clearing to this line.
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        if (videosBefore)
            (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), *videosBefore);
        else
            (void)defaults->remove(QStringLiteral("LMIncludeVideos"));
        // Nothing may reach the library through the shared pointer after this, since the fixture
        // object, and the library with it, is destroyed once TearDown is over.
        PhotoLibrary::setShared(nullptr);
        EditorFixture::TearDown();
    }

    // A name the fixture doesn't know gives an empty id and no failure here, so a test that adds a
    // photo of its own must also enter it in fixture.ids.
    QString id(const char *name) const { return fixture.ids.value(QString::fromUtf8(name)); }

    // The photo opened as the library's documents are, in a shown window.
    EditorWindowController *openPhoto(const char *name, const QString &album)
    {
        // Read straight after the call below, so this helper depends on the completion having run
        // by the time the call returns. If opening fails it stays null, which is why the tests
        // assert the returned window before using it.
        Document *opened = nullptr;
        // The reference carries the album as well as the photo. Tests pass an album's id, or "all"
        // to browse without one particular album.
        controller->openDocumentWithContentsOfURL(PhotoRef{id(name), album}.url(), true,
                                                  [&](Document *document, bool, const std::optional<Error> &error) {
                                                      EXPECT_FALSE(error) << (error ? error->message.toStdString() : "");
                                                      opened = document;
                                                  });
        EditorWindowController *window = windowOf(qobject_cast<ImageDocument *>(opened));
        if (window)
            show(window);
        return window;
    }
    static void settleWork()
    {
        // One round is not enough: a finished background job can post to the event loop, and
        // handling that can start another job. Each round waits for the jobs and then lets the
        // loop deliver their results.
        for (int i = 0; i < 6; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }
    static void settleBrowser(EditorWindowController *window)
    {
        // Repeated for the same reason as in settleWork(): a listing that arrives can start the
        // reading of pictures. A failed assertion here leaves this helper but not the calling
        // test, which goes on to its own checks.
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(window->browser().waitUntilIdle(20000));
            turn();
        }
    }
    static QString note(EditorWindowController *window) { return window->status().note().value_or(QString()); }

    // The photo's current version as the library keeps it.
    QImage currentVersion(const char *name) const
    {
        // Each failure on the way (no such photo, no file, undecodable bytes) gives a null image.
        // Its size is 0 by 0, so a comparison with the expected size fails plainly.
        const std::optional<PhotoAsset> asset = fixture.library->fetchAsset(id(name));
        if (!asset)
            return {};
        QFile file(fixture.library->currentPath(*asset).value_or(QString()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const Result<DecodedPicture> decoded = decodePicture(file.readAll());
        return decoded && !decoded->frames.isEmpty() ? decoded->frames.first().image : QImage();
    }
    bool hasEdit(const char *name) const
    {
        // Also false for a photo the library can't find, so a false result alone doesn't show that
        // the photo exists.
        const std::optional<PhotoAsset> asset = fixture.library->fetchAsset(id(name));
        return asset && asset->adjustment.has_value();
    }

    // Save, counting the answers; `answers` collects them as they come.
    void save(ImageDocument *document, QList<bool> &answers)
    {
        // The list is captured by reference and must outlive the answer, which may come after this
        // call has returned. Collecting in a list also shows a callback that was called twice:
        // {true, true} is not equal to {true}.
        document->saveDocument([&answers](bool saved) { answers.append(saved); });
    }

    PhotoFixtures::Library fixture;
    QString five;
    std::optional<PlistValue> videosBefore;
};

} // namespace

// ---- Stepping through an album -------------------------------------------------------------

TEST_F(EditorPhotos, AnAlbumIsSteppedThroughNewestFirst)
{
    EditorWindowController *window = openPhoto("Screenshot 1.png", five);
    ASSERT_TRUE(window);
    window->setViewerMode(true);
    // This step comes before the album is listed, so it moves nothing and is not made up for
    // later: once the listing is in, the place is still 1 of 5.
    window->browse(1);
    EXPECT_EQ(note(window), QStringLiteral("Reading the album\u2026")) << "before the listing arrives";
    settleBrowser(window);
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{1, 5}));

    window->browse(1);
    settleBrowser(window);
    // Browsing changes the photo inside the same document, so this pointer stays in use after the
    // next steps and shows the new asset each time.
    ImageDocument *document = window->imageDocument();
    ASSERT_TRUE(document->photo);
    EXPECT_EQ(document->photo->asset, id("Red.png"));
    EXPECT_EQ(document->photo->album, five);
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{2, 5}));
    EXPECT_EQ(note(window), QStringLiteral("Red \u00B7 2 of 5"));
    EXPECT_TRUE(window->frame()->windowTitle().contains(QStringLiteral("2 of 5")))
        << window->frame()->windowTitle().toStdString();
    // Checks that the picture itself was exchanged, not just the reference, the title and the
    // note.
    EXPECT_EQ(document->canvas()->width, 64);

    window->browse(lastIndex);
    settleBrowser(window);
    EXPECT_EQ(document->photo->asset, id("Shared.jpg"));
    EXPECT_EQ(note(window), QStringLiteral("Shared \u00B7 5 of 5"));
    // There is no wrapping round to the first photo. The note is there at once, without settling,
    // as nothing has to be read.
    window->browse(1);
    EXPECT_EQ(note(window), QStringLiteral("This is the last picture"));
}

TEST_F(EditorPhotos, TheOnlyPhotoOfAnAlbumAndAPhotoTheAlbumLacks)
{
    EditorWindowController *window = openPhoto("Large.jpg", fixture.winterAlbum);
    ASSERT_TRUE(window);
    window->setViewerMode(true);
    // The listing has to be in before the step, or the note would be the one about reading the
    // album.
    settleBrowser(window);
    window->browse(1);
    EXPECT_EQ(note(window), QStringLiteral("This is the only picture in its album"));
    window->imageDocument()->close();
    turn();

    // Raw.dng is not in the album: it comes first, and browsing goes on into the album.
    window = openPhoto("Raw.dng", five);
    ASSERT_TRUE(window);
    window->setViewerMode(true);
    settleBrowser(window);
    // The album's five photos plus the one in the window make six, with the opened photo at place
    // 1. The next step therefore reaches Screenshot 1.png, the newest of the album, at place 2.
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{1, 6}));
    window->browse(1);
    settleBrowser(window);
    EXPECT_EQ(window->imageDocument()->photo->asset, id("Screenshot 1.png"));
}

TEST_F(EditorPhotos, WithoutAccessTheAlbumIsNotListedAndTheNoteSaysSoOnce)
{
    EditorWindowController *window = openPhoto("Red.png", five);
    ASSERT_TRUE(window);
    // Set after the photo is open, so that the refusal meets the listing of the album and not the
    // opening.
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    const QString denied = QStringLiteral("Kolvane may not look into your Photos library. Check the permissions of its folder.");
    int said = 0;
    // Counts the changes that leave the refusal showing. settleBrowser() gives the browser ten
    // rounds in which it could repeat the note, so a count of 1 shows that it doesn't.
    QObject::connect(&window->status(), &EditorStatus::noteChanged, window, [&] {
        said += note(window) == denied;
    });
    window->setViewerMode(true);
    settleBrowser(window);
    EXPECT_EQ(said, 1);
    EXPECT_EQ(note(window), denied);
    EXPECT_FALSE(window->browser().isListed());
    // With nothing listed, the step is answered like one before a first listing, not with a note
    // about the only or last picture.
    window->browse(1);
    EXPECT_EQ(note(window), QStringLiteral("Reading the album\u2026"));
}

// A photo kept behind while the next one shows, then saved back: going back shows the new one.
TEST_F(EditorPhotos, APhotoSavedBackSinceItWasShownIsReadAgain)
{
    ToolSettings &settings = *ToolSettings::shared();
    // The settings object is shared with the other tests, so the value found here is put back on
    // the last line.
    const bool cacheBehind = settings.cacheBehind();
    settings.setCacheBehind(true);
    EditorWindowController *window = openPhoto("Red.png", QStringLiteral("all"));
    ASSERT_TRUE(window);
    window->setViewerMode(true);
    settleBrowser(window);
    window->browse(1);
    settleBrowser(window);
    ImageDocument *document = window->imageDocument();
    ASSERT_EQ(document->photo->asset, id("Spin.gif"));
    // The cache is keyed by this address of photo and album, which a save doesn't change. The key
    // alone therefore can't tell an old copy from the new version.
    const QUrl red = PhotoRef{id("Red.png"), QStringLiteral("all")}.url();
    ASSERT_TRUE(window->browser().cache().contains(red)) << "kept behind";

    // The outer optional tells whether the answer has come, the inner one whether it was an error.
    // A success is an outer value that holds an empty inner one.
    std::optional<std::optional<Error>> answer;
    // Saved through the library directly, because the window's document shows Spin.gif by now. The
    // new picture is 20 pixels wide where the old one had 64, so the width tells which version is
    // shown later.
    PhotosLibrary::saveBack(id("Red.png"), CanvasSnapshot::fromImages({TimedImage{TestImages::filled(20, 10, Qt::green), 0.1}}, 0),
                            std::nullopt, [&](const std::optional<Error> &error) { answer = error; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20000));
    ASSERT_FALSE(*answer);

    window->browse(-1);
    settleBrowser(window);
    EXPECT_EQ(document->photo->asset, id("Red.png"));
    EXPECT_EQ(document->canvas()->width, 20) << "the new version, not the copy kept behind";
    settings.setCacheBehind(cacheBehind);
}

// ---- Saving back ---------------------------------------------------------------------------

TEST_F(EditorPhotos, SaveAsksThenWritesThePictureIntoThePhoto)
{
    ScriptedPrompter prompter;
    EditorWindowController *window = openPhoto("Red.png", QStringLiteral("all"));
    ASSERT_TRUE(window);
    ImageDocument *document = window->imageDocument();
    draw(document);  // a second layer: the photo takes one flat picture
    ASSERT_TRUE(document->isDocumentEdited());

    // Cancel saves nothing.
    QList<bool> answers;
    // Answers are scripted before the call that asks, since the question is put and answered
    // inside saveDocument(). That is why the cancelled save can be checked without waiting.
    prompter.choose(QStringLiteral("Cancel"));
    save(document, answers);
    EXPECT_EQ(answers, QList<bool>{false});
    ASSERT_EQ(prompter.messages(), QStringList{"Save the changes to Photos?"});
    const Alert &question = prompter.alerts().first();
    // The last paragraph, after the blank line, is there because draw() added a layer. The check
    // near the end of this test counts that blank line to see that the document still has its
    // layers after a save.
    EXPECT_EQ(question.informativeText,
              "“Red” in your Photos library gets your changes. Photos keeps the original: Revert to Original in the "
              "Photos Library window brings it back. Save As… keeps your changes as a separate file instead.\n\n"
              "Photos stores one flat picture, so saving will combine the layers into one picture.");
    EXPECT_EQ(question.buttons, (QStringList{"Save to Photos", "Save As…", "Cancel"}));
    EXPECT_FALSE(hasEdit("Red.png"));

    // Save to Photos: a floating selection goes in without an undo step.
    CanvasModel &model = *document->canvas();
    model.resizeImage(32, 24, true);
    selectRect(model, QRectF(0, 0, 8, 8));
    model.liftSelection(true);
    ASSERT_TRUE(model.floating);
    // Taken after the lift, so the steps of the resize and of the lift are in the list, and a step
    // added by the save would stand out.
    const QStringList steps = undoNames(*document->undoManager());
    answers.clear();
    prompter.choose(QStringLiteral("Save to Photos"));
    save(document, answers);
    EXPECT_EQ(note(window), savingNote);
    EXPECT_TRUE(answers.isEmpty()) << "the answer comes after the library wrote the photo";
    // The selection is stamped as the save begins, before the library has answered, so the picture
    // handed over already contains it.
    EXPECT_FALSE(model.floating);
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 20000));
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_EQ(note(window), savedNote);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(undoNames(*document->undoManager()), steps) << "no step for the stamped selection";
    EXPECT_TRUE(hasEdit("Red.png"));
    EXPECT_EQ(currentVersion("Red.png").size(), QSize(32, 24));
    // Still the photo, with no file: the next Save asks again and writes the same photo.
    EXPECT_TRUE(document->fileURL().isEmpty());
    ASSERT_TRUE(document->photo);
    EXPECT_EQ(document->photo->asset, id("Red.png"));

    // A size different from the first save's 32 by 24, so the version read back can't be mistaken
    // for the earlier one.
    model.resizeImage(16, 12, true);
    answers.clear();
    prompter.choose(QStringLiteral("Save to Photos"));
    save(document, answers);
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 20000));
    // One alert for the cancelled save, one for the first real save and one for this save.
    EXPECT_EQ(prompter.alerts().size(), 3);
    EXPECT_EQ(prompter.alerts().last().informativeText.count(QStringLiteral("\n\n")), 1) << "still two layers";
    EXPECT_EQ(currentVersion("Red.png").size(), QSize(16, 12));
}

TEST_F(EditorPhotos, AnEditWhileThePhotoIsWrittenKeepsTheDocumentEdited)
{
    ScriptedPrompter prompter;
    EditorWindowController *window = openPhoto("Red.png", QStringLiteral("all"));
    ASSERT_TRUE(window);
    ImageDocument *document = window->imageDocument();
    document->canvas()->resizeImage(32, 24, true);
    QList<bool> answers;
    prompter.choose(QStringLiteral("Save to Photos"));
    save(document, answers);
    // Changed after the save has begun but before its answer. The write holds the picture as it
    // was at the save, so the library gets 32 by 24 while the document stands at 30 by 20.
    document->canvas()->resizeImage(30, 20, true);
    // Ends the undo step of the second resize, so that it is complete when the answer arrives and
    // is not counted as part of what was saved.
    document->undoManager()->closeOpenStep();
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 20000));
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_EQ(note(window), savedNote);
    EXPECT_TRUE(document->isDocumentEdited()) << "the later change is not in the photo";
    EXPECT_EQ(currentVersion("Red.png").size(), QSize(32, 24));
}

TEST_F(EditorPhotos, APhotoThatMayNotBeChangedIsNotSaved)
{
    ScriptedPrompter prompter;
    EditorWindowController *window = openPhoto("Shared.jpg", QStringLiteral("all"));
    ASSERT_TRUE(window);
    ImageDocument *document = window->imageDocument();
    document->canvas()->resizeImage(20, 20, true);
    QList<bool> answers;
    // Two alerts follow one after the other, the question and then the library's refusal, so both
    // answers are queued in that order before the save starts.
    prompter.choose(QStringLiteral("Save to Photos"));
    prompter.answer(0);  // the error
    save(document, answers);
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 20000));
    EXPECT_EQ(answers, QList<bool>{false});
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().last().message, QStringLiteral("Photos does not let this photo be changed."));
    EXPECT_EQ(note(window), notSavedNote);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(EditorPhotos, ADocumentClosedWhileItsPhotoIsWrittenIsLeftAlone)
{
    ScriptedPrompter prompter;
    EditorWindowController *window = openPhoto("Red.png", QStringLiteral("all"));
    ASSERT_TRUE(window);
    // A QPointer turns null when the document is destroyed, so the test can check that without
    // touching a dead object.
    QPointer<ImageDocument> document = window->imageDocument();
    document->canvas()->resizeImage(32, 24, true);
    QList<bool> answers;
    prompter.choose(QStringLiteral("Save to Photos"));
    save(document, answers);
    // Closing doesn't stop the write under way. The caller still gets its one answer, false,
    // because the document is no longer there to learn the outcome.
    document->close();
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 20000));
    EXPECT_EQ(answers, QList<bool>{false}) << "whoever waits hears that nothing is known to be saved";
    EXPECT_FALSE(document);
    EXPECT_EQ(currentVersion("Red.png").size(), QSize(32, 24)) << "the library still wrote it";
}

// ---- The close question --------------------------------------------------------------------

TEST_F(EditorPhotos, ClosingAnEditedPhotoSavesItWithoutThePhotosQuestionAndClosesOnlyWhenSaved)
{
    struct Case {
        const char *name;
        bool saves;
    };
    for (const Case c : {Case{"Red.png", true}, Case{"Shared.jpg", false}}) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        EditorWindowController *window = openPhoto(c.name, QStringLiteral("all"));
        ASSERT_TRUE(window);
        QPointer<ImageDocument> document = window->imageDocument();
        document->canvas()->resizeImage(24, 18, true);
        // Just the close question's answer is scripted. The question a plain Save would ask must
        // not appear, which the count of its message checks further down.
        prompter.choose(QStringLiteral("Save"));
        if (!c.saves)
            prompter.answer(0);  // the library's refusal
        std::optional<bool> closed;
        window->performClose([&](bool done) { closed = done; });
        ASSERT_GE(prompter.alerts().size(), 1);
        const Alert &question = prompter.alerts().first();
        const QString name = document->displayName();
        EXPECT_EQ(question.message, QStringLiteral("Do you want to save the changes made to “%1”?").arg(name));
        EXPECT_EQ(question.informativeText,
                  "Save puts them into the photo in your Photos library. Your changes will be lost if you don’t save them.");
        EXPECT_EQ(question.buttons, (QStringList{"Save", "Don’t Save", "Cancel"}));
        EXPECT_EQ(question.keyFor(1), QKeySequence(Qt::CTRL | Qt::Key_D));
        EXPECT_EQ(question.window, document->windowForSheet()) << "a sheet on the window";
        // This tests whether an answer has come, not what it was: an empty optional is false,
        // while one holding false would count as true.
        EXPECT_FALSE(closed) << "the window waits for the photo to be written";
        EXPECT_TRUE(document);
        EXPECT_FALSE(document->closingWithSave) << "read and cleared when the save began";
        ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }, 20000));
        // The window's answer follows the library's: Red.png is written and the window closes,
        // Shared.jpg is refused and the window stays with its changes.
        EXPECT_EQ(*closed, c.saves);
        EXPECT_EQ(prompter.messages().count(QStringLiteral("Save the changes to Photos?")), 0);
        if (c.saves) {
            // The document is destroyed from the event loop, so it needs a turn before the pointer
            // is null.
            turn();
            EXPECT_FALSE(document);
            EXPECT_EQ(currentVersion(c.name).size(), QSize(24, 18));
        } else {
            ASSERT_TRUE(document);
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_EQ(note(window), notSavedNote);
            EXPECT_FALSE(window->isClosed());
            document->close();
            turn();
        }
    }
}

TEST_F(EditorPhotos, TheCloseQuestionsOtherAnswers)
{
    struct Case {
        const char *name;
        QString answer;
        bool closes;
    };
    const QList<Case> cases{
        {"don’t save", QStringLiteral("Don’t Save"), true},
        {"cancel", QStringLiteral("Cancel"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        EditorWindowController *window = openPhoto("Red.png", QStringLiteral("all"));
        ASSERT_TRUE(window);
        QPointer<ImageDocument> document = window->imageDocument();
        document->canvas()->resizeImage(24, 18, true);
        prompter.choose(c.answer);
        std::optional<bool> closed;
        window->performClose([&](bool done) { closed = done; });
        // No waiting here, unlike after Save: neither answer writes anything, so the outcome is
        // known when performClose() returns.
        ASSERT_TRUE(closed);
        EXPECT_EQ(*closed, c.closes);
        EXPECT_EQ(prompter.alerts().size(), 1);
        EXPECT_FALSE(hasEdit("Red.png"));
        turn();
        // One line covers both cases: the document must be gone after Don’t Save and still there
        // after Cancel.
        EXPECT_EQ(document.isNull(), c.closes);
        if (document)
            document->close();
        turn();
    }
}

TEST_F(EditorPhotos, AnEditedUntitledPictureIsAskedAboutAsUntitled)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    EditorWindowController *window = untitledShown(QSize(40, 30));
    ASSERT_TRUE(window);
    QPointer<ImageDocument> document = window->imageDocument();
    draw(document);
    // Save goes to the panel; cancelling it keeps the window.
    prompter.choose(QStringLiteral("Save"));
    // A cancelled panel means nothing was saved, so the close as a whole is answered with false,
    // just as if the question had been cancelled.
    panels.cancel();
    std::optional<bool> closed;
    window->performClose([&](bool done) { closed = done; });
    ASSERT_TRUE(closed);
    EXPECT_FALSE(*closed);
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("Do you want to save the changes made to “Untitled”?"));
    EXPECT_EQ(prompter.alerts().first().informativeText, QStringLiteral("Your changes will be lost if you don’t save them."));
    EXPECT_EQ(panels.runs.size(), 1);
    EXPECT_FALSE(document->closingWithSave) << "only a photo's save skips a question";

}

// The real alert as a sheet on the window of a real X server: Ctrl+D is Don’t Save.
class CloseQuestionUnderX11 : public EditorUnderX11 {};

TEST_F(CloseQuestionUnderX11, CtrlDIsDontSave)
{
    EditorWindowController *window = untitledShown(QSize(40, 30));
    ASSERT_TRUE(window);
    QPointer<ImageDocument> document = window->imageDocument();
    draw(document);
    bool asked = false;
    // Set up before performClose(), which doesn't return until the box has been answered. The keys
    // therefore have to be sent from this callback while the box is open.
    whenModal("QMessageBox", [&](QWidget *box) {
        asked = true;
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        // The keyboard focus follows the activation a moment later.
        EXPECT_TRUE(QTest::qWaitFor(
            [box] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == box; }, 2000));
        // The key goes to the widget that has the focus, as a real key press would, and to the box
        // itself if none has it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
        if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 2000)) {
            ADD_FAILURE() << "Ctrl+D did not answer";
            // Closes the box by force after the failure is noted. Otherwise performClose() would
            // wait on and the test would hang instead of failing.
            static_cast<QDialog *>(box)->done(0);
        }
    });
    std::optional<bool> closed;
    window->performClose([&](bool done) { closed = done; });
    EXPECT_TRUE(asked);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(*closed);
    turn();
    EXPECT_FALSE(document);
}

// ---- How the questions look ----------------------------------------------------------------

namespace {

// A photo with light and shade, so the question over it reads as it would.
QByteArray sceneryJpeg()
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(60, 120, 200));
    sky.setColorAt(0.6, QColor(240, 190, 140));
    sky.setColorAt(1, QColor(60, 110, 70));
    painter.fillRect(image.rect(), sky);
    // Ends the painting before the image is read for encoding.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The alert where its window shows it: near the top of the frame, as a sheet, with a hairline
// edge (the window system draws nothing offscreen).
QImage overFrame(QWidget *frame, QWidget *box)
{
    QImage out = frame->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage front = box->grab().toImage();
    QPainter painter(&out);
    // A grab on a scaled screen has more pixels than the widget has units: 840 pixels at a ratio
    // of 2 are 420 units wide. Placing works in units, so the ratio is divided out.
    const QSizeF size = QSizeF(front.size()) / front.devicePixelRatio();
    // Centred across, with a third of the free height above. A 420 by 260 box on a 1280 by 800
    // frame goes to x = (1280 - 420) / 2 = 430 and y = (800 - 260) / 3 = 180.
    const QRectF place(std::round((frame->width() - size.width()) / 2), std::round((frame->height() - size.height()) / 3),
                       size.width(), size.height());
    painter.drawImage(place, front);
    painter.setPen(QPen(Palette::border.resolve(box->palette()), 1));
    // The pen is one unit wide and centred on its path, so moving the path out by half a unit puts
    // the line around the box and not over its edge.
    painter.drawRect(place.adjusted(-0.5, -0.5, 0.5, 0.5));
    return out;
}

void saveShot(const QImage &image, const QString &name)
{
    // Without this variable no picture is written, but the test still opens and checks both
    // questions.
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral("@%1x.png").arg(std::lround(image.devicePixelRatio()))));
}

} // namespace

TEST_F(EditorPhotos, ScreenshotsOfTheSaveToPhotosAndCloseQuestions)
{
    const QString beach = fixture.library->createAsset(sceneryJpeg(), {.name = QStringLiteral("Beach Day.jpg")}).value_or(QString());
    ASSERT_FALSE(beach.isEmpty());
    // openPhoto() finds photos by name through these ids, so the new one has to be entered.
    fixture.ids.insert(QStringLiteral("Beach Day.jpg"), beach);
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const QString look = Palette::isDark(palette) ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = openPhoto("Beach Day.jpg", QStringLiteral("all"));
        ASSERT_TRUE(window);
        window->frame()->resize(1280, 800);
        turn();
        QPointer<ImageDocument> document = window->imageDocument();
        // Makes the document edited, without which there would be no changes for the close to ask
        // about.
        draw(document);
        int grabbed = 0;
        auto grabThenCancel = [&](const QString &name) {
            // The name is captured by value because the box opens after grabThenCancel() has
            // returned, when its argument may be gone. The rest is captured by reference and lives
            // for the whole pass of the loop.
            whenModal("QMessageBox", [&, name](QWidget *box) {
                // Lets the event loop run for a moment, so that pending layout and painting are
                // done before the grab.
                QTest::qWait(100);
                auto *messageBox = qobject_cast<QMessageBox *>(box);
                ASSERT_TRUE(messageBox);
                // One callback serves both questions: the save question speaks of Revert to
                // Original, the close question of changes being lost.
                EXPECT_TRUE(messageBox->informativeText().contains(QStringLiteral("Revert to Original")) ||
                            messageBox->informativeText().contains(QStringLiteral("lost")));
                saveShot(overFrame(window->frame(), box), name + QLatin1Char('-') + look);
                ++grabbed;
                for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
                    if (button->text() == QLatin1String("Cancel"))
                        button->click();
            });
        };
        grabThenCancel(QStringLiteral("save-to-photos-question"));
        // Starts as true, so that finding false afterwards proves the cancelled save really gave
        // an answer.
        bool saved = true;
        document->saveDocument([&](bool ok) { saved = ok; });
        EXPECT_FALSE(saved);
        grabThenCancel(QStringLiteral("photo-close-question"));
        std::optional<bool> closed;
        window->performClose([&](bool done) { closed = done; });
        ASSERT_TRUE(closed);
        EXPECT_FALSE(*closed);
        // The checks inside the callback count for nothing if it never ran, so this makes sure
        // both questions appeared and were grabbed.
        EXPECT_EQ(grabbed, 2);
        document->close();
        turn();
    }
}
