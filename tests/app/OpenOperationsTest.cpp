// The application's open operations on real files, folders and documents in real editor
// windows.
#include "EditorFixture.h"
#include "ScriptedPlayback.h"

#include "app/AppDelegate.h"
#include "documents/OpenPanel.h"
#include "documents/PanelRegistry.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "panels/LastOpened.h"
#include "panels/ViewerPill.h"
#include "panels/Workbench.h"
#include "support/Waiting.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/windows/WindowTabs.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "viewer/FolderBrowser.h"
#include "viewer/MediaPlayback.h"
#include "files/MetadataStore.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the application's open operations on files written to fresh folders, then checks the
// documents, windows and alerts that come of it. A typical test builds its files, scripts the
// answers that prompts or panels will give, calls the operation, and calls settle() before
// looking, because listings and reads finish on workers. Set-up swaps in a new shell, has
// AppDelegate install its operations there and turns LMIncludeVideos on; tear-down puts the former
// shell and setting back. Scripted objects must be made before the call they are meant to answer.
class OpenOperations : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Installing hands back the shell that was in place, which is kept so that TearDown can
        // put it back. The empty one has to go in before AppDelegate installs its operations, or
        // those would land in the old shell.
        m_shell = EditorShell::install({});
        AppDelegate::installShellOperations();
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // Kept as an optional, so a key that was never stored can be told from one stored as
        // false; TearDown removes the key in the first case and writes the old value in the
        // second.
        m_includeVideos = defaults->value(QStringLiteral("LMIncludeVideos"));
        (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(true));
    }
    void TearDown() override
    {
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        if (m_includeVideos)
            (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), *m_includeVideos);
        else
            (void)defaults->remove(QStringLiteral("LMIncludeVideos"));
        // The setting and the shell go back before the base fixture is torn down, the reverse of
        // the order in SetUp.
        EditorShell::install(m_shell);
        EditorFixture::TearDown();
    }

    // A fresh folder with these files: PNGs for picture names, a few bytes for the rest.
    static QString folderOf(const QStringList &names)
    {
        const QString where = TestImages::freshFolder(QStringLiteral("open"));
        for (int i = 0; i < names.size(); ++i) {
            const QString path = where + QLatin1Char('/') + names[i];
            if (names[i].endsWith(QLatin1String(".png"))) {
                // Width and hue follow the index, so the pictures differ: the third name (i = 2)
                // gives 22 × 10 pixels at hue 74.
                EXPECT_TRUE(TestImages::filled(20 + i, 10, QColor::fromHsv((i * 37) % 360, 200, 220)).save(path, "PNG"));
            } else {
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                // A name such as a.mp4 therefore gives a file that exists and is listed, but fails
                // when it is read as a video.
                file.write("not a real movie");
            }
        }
        return where;
    }

    // Lets the workers' listings and reads come back.
    static void settle()
    {
        // One wait is not enough, since handling a result on this thread may start further work on
        // the queue. Ten rounds of waiting and then turning the event loop let such chains run
        // out.
        for (int i = 0; i < 10; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }

    QList<ImageDocument *> documents() const
    {
        // Keeps the controller's order, which the tests rely on when they take the first or last
        // document. Documents of other types are left out by the cast.
        QList<ImageDocument *> out;
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document))
                out.append(image);
        return out;
    }
    QStringList openNames() const
    {
        QStringList out;
        // A document without a source URL adds an empty string instead of being skipped, so the
        // names stay in step with documents().
        for (ImageDocument *document : documents())
            out.append(document->sourceURL() ? document->sourceURL()->fileName() : QString());
        return out;
    }

    // A document showing a video, as the video road makes one.
    ImageDocument *videoDocument(const QUrl &url)
    {
        Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(QStringLiteral("public.png"));
        EXPECT_TRUE(made);
        auto *document = made ? qobject_cast<ImageDocument *>(made->get()) : nullptr;
        // Null tells the caller that no document was made or that it has another type; in the
        // second case the result still owns the document and destroys it on return.
        if (!document)
            return nullptr;
        // Poster, size and source are filled in by hand, so the URL may lead to a file that holds
        // no video, or be a library photo's URL.
        PictureFile video;
        video.url = url;
        video.snapshot = CanvasSnapshot::fromImages({TimedImage{TestImages::filled(32, 18, Qt::darkGray), 0.1}}, 0);
        video.video = VideoSource{url, QSizeF(32, 18), 4, 30};
        document->load(video);
        // Ownership leaves the result here and passes to the controller; the raw pointer stays
        // good for the calls below and for the caller.
        controller->addDocument(made->release());
        document->makeWindowControllers();
        document->showWindows();
        return document;
    }

private:
    EditorShell m_shell;
    std::optional<PlistValue> m_includeVideos;
};

// A panel's answer for Cancel. Out of line: g++ 12 under the sanitizers takes an inlined empty
// list for uninitialised.
[[gnu::noinline]] std::optional<QList<QUrl>> cancelled()
{
    // Cancel is the absence of an answer, which differs from an answer holding an empty list.
    return std::nullopt;
}

} // namespace

TEST_F(OpenOperations, OfSixtyURLsTheFirstFiftyOpenInOrder)
{
    QStringList names;
    // Padding to two digits makes name order and list order agree: p02 comes before p10, where p2
    // would come after it.
    for (int i = 0; i < 60; ++i)
        names.append(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')));
    const QString where = folderOf(names);
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(where + QLatin1Char('/') + name));
    // Goes through the installed shell rather than straight to AppDelegate, so it also proves that
    // SetUp connected this operation.
    EditorShell::call(&EditorShell::openURLs, urls);
    settle();
    // The names p00 to p49 are expected, in order; p50 to p59 are dropped.
    EXPECT_EQ(openNames(), names.mid(0, 50));
}

TEST_F(OpenOperations, AFolderAmongTheURLsIsBrowsedFromItsFirstPicture)
{
    // With this off, a window in viewer mode can owe it only to the folder, which is what the two
    // checks on viewing() compare.
    ToolSettings::shared()->setStartInViewer(false);
    const QString folder = folderOf({"b.png", "a.png", "c.png"});
    const QString single = folderOf({"one.png"});
    AppDelegate::openURLs({QUrl::fromLocalFile(single + QStringLiteral("/one.png")), QUrl::fromLocalFile(folder)});
    settle();
    // The folder's files were written in the order b, a, c, yet a.png opens: first means first by
    // name, not by creation.
    ASSERT_EQ(openNames(), (QStringList{"one.png", "a.png"}));
    EditorWindowController *picture = windowOf(documents().at(0));
    EditorWindowController *browsed = windowOf(documents().at(1));
    EXPECT_FALSE(picture->status().viewing()) << "start in viewer is off";
    EXPECT_TRUE(browsed->status().viewing());
    // The browser lists the folder on its own, so its work is awaited as well, with turns in
    // between for the results to arrive.
    for (int i = 0; i < 5; ++i) {
        browsed->browser().waitUntilIdle(20000);
        turn();
    }
    // Places count from 1: a.png is the first of the three pictures.
    EXPECT_EQ(browsed->status().place(), (EditorStatus::Place{1, 3}));
}

TEST_F(OpenOperations, AFolderWithoutPicturesShowsAnAlertOrRunsTheFallback)
{
    const QString parent = TestImages::freshFolder(QStringLiteral("parent"));
    const QString empty = parent + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    {
        // The scope ends this prompter before the next part, which needs one with no alerts
        // recorded.
        ScriptedPrompter prompter;
        prompter.answer(0);
        AppDelegate::openURLs({QUrl::fromLocalFile(empty)});
        settle();
        ASSERT_EQ(prompter.alerts().size(), 1);
        EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("There are no pictures in \u201Cempty\u201D."));
        EXPECT_TRUE(prompter.alerts().first().informativeText.isEmpty());
        EXPECT_EQ(prompter.alerts().first().buttons, QStringList{"OK"});
    }
    // With a fallback: it runs instead, for an empty folder and for one that cannot be read.
    ScriptedPrompter silent;
    for (const QString &folder : {empty, parent + QStringLiteral("/missing")}) {
        SCOPED_TRACE(folder.toStdString());
        // Counted afresh for each folder, so a fallback that ran twice for one and not at all for
        // the other would not pass.
        int fallbacks = 0;
        AppDelegate::openFolder(QUrl::fromLocalFile(folder), [&] { ++fallbacks; });
        settle();
        EXPECT_EQ(fallbacks, 1);
    }
    EXPECT_TRUE(silent.alerts().isEmpty());
    EXPECT_TRUE(documents().isEmpty());

    // Without one, the listing's error is presented.
    ScriptedPrompter prompter;
    // Made after the silent prompter, which is still in scope, this one receives the alert.
    prompter.answer(0);
    AppDelegate::openFolder(QUrl::fromLocalFile(parent + QStringLiteral("/missing")));
    settle();
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_TRUE(prompter.alerts().first().message.contains(QStringLiteral("“missing”")));
}

// A folder whose first file is a video opens the video; one that is not a video we can read
// presents its error, and no window switches to viewer mode for it.
TEST_F(OpenOperations, AFolderWhoseFirstFileIsAVideoOpensItOrPresentsItsError)
{
    ScriptedPlaybacks playbacks;
    const QString folder = folderOf({"b.png"});
    // By name a.mp4 comes before b.png, which makes the video the folder's first file. This is a
    // real clip, unlike the few bytes folderOf() would write.
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(VideoFixtures::Clip::grey30Mp4), folder + QStringLiteral("/a.mp4")));
    ScriptedPrompter prompter;
    prompter.answer(0);
    AppDelegate::openFolder(QUrl::fromLocalFile(folder));
    settle();
    EXPECT_TRUE(prompter.alerts().isEmpty());
    ASSERT_EQ(documents().size(), 1);
    ASSERT_FALSE(playbacks.made().empty());
    EXPECT_EQ(playbacks.last().source().url.fileName(), QStringLiteral("a.mp4"));
    // Closing leaves no documents over, so the last check speaks of the broken folder alone. The
    // loop walks the list documents() built, not the controller's own, so closing does not disturb
    // it.
    for (Document *document : documents())
        document->close();
    settle();

    const QString broken = folderOf({"a.mp4", "b.png"});
    AppDelegate::openFolder(QUrl::fromLocalFile(broken));
    settle();
    // The same prompter serves both halves. The first raised no alert, so its one answer is still
    // waiting and the count is exactly 1.
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_TRUE(prompter.alerts().first().message.contains(QStringLiteral("a.mp4"))) << prompter.alerts().first().message.toStdString();
    EXPECT_TRUE(documents().isEmpty());
}

// A video opens in viewer mode, fitted to its poster, its four facts in the Info tab, playing.
TEST_F(OpenOperations, AVideoOpensPlayingInViewerMode)
{
    // Real playback is needed here because the test watches time advance. setFactory() returns the
    // factory it replaces, which goes back at the end.
    const VideoPlayback::Factory previous = VideoPlayback::setFactory(&MediaPlayback::make);
    const bool autoPlay = ToolSettings::shared()->autoPlayVideos();
    ToolSettings::shared()->setAutoPlayVideos(true);
    const QString folder = folderOf({});
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(VideoFixtures::Clip::grey30Mp4), folder + QStringLiteral("/clip.mp4")));
    ScriptedPrompter prompter;
    AppDelegate::openURLs({QUrl::fromLocalFile(folder + QStringLiteral("/clip.mp4"))});
    settle();
    // Opening a real clip may go on after the queues have gone idle, so the document gets up to
    // ten seconds more to appear.
    ASSERT_TRUE(waitUntil([&] { return documents().size() == 1; }, 10000));
    EXPECT_TRUE(prompter.alerts().isEmpty());
    ImageDocument *document = documents().first();
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->status().viewing());
    const CanvasSnapshot shown = modelOf(window).snapshot();
    EXPECT_EQ(QSize(shown.width, shown.height), QSize(320, 240)) << "the canvas is the poster";
    QStringList labels;
    for (const PictureFact &fact : document->metadata()->facts())
        labels.append(fact.label);
    EXPECT_EQ(labels, (QStringList{"Format", "Length", "Video size", "File size"}));
    const std::shared_ptr<VideoPlayback> playback = window->status().video();
    ASSERT_TRUE(playback);
    // A speed of 1 shows that playing was asked for; a time above 0 shows that it really moved.
    EXPECT_TRUE(waitUntil([&] { return playback->ready() && playback->speed() == 1 && playback->time() > 0; }, 10000));
    document->close();
    settle();
    ToolSettings::shared()->setAutoPlayVideos(autoPlay);
    VideoPlayback::setFactory(previous);
}

TEST_F(OpenOperations, ChooseFolderAsksForAFolderToBrowse)
{
    const QString folder = folderOf({"x.png", "y.png"});
    // The flags start as the opposite of what is expected, so a panel that was never run would
    // fail the checks below.
    struct Seen {
        QString message, prompt;
        bool files = true, folders = false;
        int runs = 0;
    };
    // Shared, because the record has to outlive the panels that write to it and serves two of them
    // in turn.
    auto seen = std::make_shared<Seen>();
    class Recording : public ScriptedOpenPanel {
    public:
        Recording(std::shared_ptr<Seen> s, std::optional<QList<QUrl>> answer) : ScriptedOpenPanel(std::move(answer)), m_seen(std::move(s)) {}
        // Notes how the panel is set up at the moment it runs, after the caller has configured it,
        // then leaves the answer to the base class. The old count is read before the record is
        // replaced, so it carries on: 0, 1, 2.
        bool run() override
        {
            *m_seen = {message(), prompt(), canChooseFiles(), canChooseDirectories(), m_seen->runs + 1};
            return ScriptedOpenPanel::run();
        }

    private:
        std::shared_ptr<Seen> m_seen;
    };
    {
        // The guard's maker holds for this scope alone, so the next block can supply a panel with
        // another answer. Here the answer is Cancel, which must open nothing.
        PanelMakerGuard guard(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [seen] {
            return new Recording(seen, cancelled());
        });
        EditorShell::call(&EditorShell::chooseFolderToBrowse);
        settle();
        EXPECT_EQ(seen->runs, 1);
        EXPECT_TRUE(documents().isEmpty());
    }
    {
        PanelMakerGuard guard(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [seen, folder] {
            return new Recording(seen, QList<QUrl>{QUrl::fromLocalFile(folder)});
        });
        // Called directly this time, where the first round went through the shell.
        AppDelegate::chooseFolderToBrowse();
        settle();
    }
    // These values come from the second run, which overwrote what the first had recorded.
    EXPECT_EQ(seen->message, QStringLiteral("Choose a folder of pictures to look through."));
    EXPECT_EQ(seen->prompt, QStringLiteral("Browse"));
    EXPECT_FALSE(seen->files);
    EXPECT_TRUE(seen->folders);
    EXPECT_EQ(openNames(), QStringList{"x.png"});
    EXPECT_TRUE(windowOf(documents().first())->status().viewing());

    // With the panel registry emptied, the fallback chooser: its Pictures folder.
    const QString pictures = QDir::homePath() + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(TestImages::filled(8, 8, Qt::red).save(pictures + QStringLiteral("/in-pictures.png"), "PNG"));
    // An empty maker leaves the registry without a panel to offer, so the choice arrives as a
    // prompt, answered by its button's title.
    PanelMakerGuard none(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), {});
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Pictures"));
    AppDelegate::chooseFolderToBrowse();
    settle();
    ASSERT_EQ(prompter.alerts().size(), 1);
    // x.png is still open from the round before, so the new picture comes second.
    EXPECT_EQ(openNames(), (QStringList{"x.png", "in-pictures.png"}));
}

// Looked at: the real panel, with its message above the browser and its Browse button.
TEST_F(OpenOperations, TheChooseFolderPanelOnScreen)
{
    // The checks sit in a callback that would not run if no dialog came up; this flag turns that
    // case into a failure.
    bool looked = false;
    // Has to be set up before the chooser is called, because that call does not return until the
    // dialog is closed.
    whenModal("QFileDialog", [&](QWidget *dialog) {
        looked = true;
        const auto *message = dialog->findChild<QLabel *>(QStringLiteral("message"));
        EXPECT_TRUE(message && message->isVisible());
        if (message) {
            EXPECT_EQ(message->text(), QStringLiteral("Choose a folder of pictures to look through."));
        }
        bool browse = false;
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            browse = browse || (button->text() == QStringLiteral("Browse") && button->isVisible());
        EXPECT_TRUE(browse);
        saveScreenshots(dialog, QStringLiteral("choose-folder-panel"));
        // Ends the modal dialog as Cancel would; without it the chooser below would not return.
        // The cast holds because the callback was asked for a QFileDialog.
        static_cast<QDialog *>(dialog)->reject();
    });
    AppDelegate::chooseFolderToBrowse();
    EXPECT_TRUE(looked);
    EXPECT_TRUE(documents().isEmpty());
}

// A video already open comes forward instead of opening twice: by its file, or by the photo URL
// of a library video.
TEST_F(OpenOperations, AVideoAlreadyOpenComesForward)
{
    // The file holds no real video, so an attempt to read it again would raise an alert. No alerts
    // at the end means the open document was found first.
    const QString folder = folderOf({"clip.mp4"});
    ScriptedPlaybacks playbacks;
    const QUrl file = QUrl::fromLocalFile(folder + QStringLiteral("/clip.mp4"));
    const QUrl photo = PhotoRef{QStringLiteral("asset-9"), QStringLiteral("all")}.url();
    ImageDocument *fromFile = videoDocument(file);
    ImageDocument *fromLibrary = videoDocument(photo);
    ASSERT_TRUE(fromFile && fromLibrary);
    ScriptedPrompter prompter;
    // The extra "/./" spells the same file another way, so the match must not depend on the exact
    // text of the path.
    for (const QUrl &url : {QUrl::fromLocalFile(folder + QStringLiteral("/./clip.mp4")), photo}) {
        SCOPED_TRACE(url.toString().toStdString());
        AppDelegate::openVideo(url);
        settle();
        EXPECT_EQ(documents().size(), 2);
    }
    EXPECT_TRUE(prompter.alerts().isEmpty());
    // The photo URL came last in the loop, after the file's window had its turn, so the library
    // video's window must now be first.
    EXPECT_EQ(WindowTabs::shared().windows().first(), windowOf(fromLibrary)->window());
}

// The road a video takes, fed a picture: one document with one window.
TEST_F(OpenOperations, TheVideoRoadMakesOneDocumentWithOneWindow)
{
    const QString folder = folderOf({"still.png"});
    AppDelegate::openVideo(QUrl::fromLocalFile(folder + QStringLiteral("/still.png")));
    settle();
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(documents().first()->windowControllers().size(), 1);
    EXPECT_EQ(WindowTabs::shared().windows().size(), 1);

    // A failing read runs the fallback instead of the error.
    ScriptedPrompter prompter;
    int fallbacks = 0;
    // gone.mp4 was never written, so the read is certain to fail.
    AppDelegate::openVideo(QUrl::fromLocalFile(folder + QStringLiteral("/gone.mp4")), [&] { ++fallbacks; });
    settle();
    EXPECT_EQ(fallbacks, 1);
    EXPECT_TRUE(prompter.alerts().isEmpty());
    // The answer is scripted only now. As the same prompter is used, a count of 1 below also
    // confirms that the fallback call added no alert.
    prompter.answer(0);
    AppDelegate::openVideo(QUrl::fromLocalFile(folder + QStringLiteral("/gone.mp4")));
    settle();
    EXPECT_EQ(prompter.alerts().size(), 1);
}

TEST_F(OpenOperations, APictureOpenedAsANewPictureIsEditedAtOnce)
{
    struct Case {
        Tool before;
        Tool after;
    };
    // The hand and the two selection tools give way to the brush, so the new picture can be
    // painted on straight away; the pencil already draws and is kept.
    const QList<Case> cases{{Tool::hand, Tool::brush}, {Tool::lasso, Tool::brush}, {Tool::rectSelect, Tool::brush},
                            {Tool::pencil, Tool::pencil}};
    const QUrl saveInto = QUrl::fromLocalFile(TestImages::freshFolder(QStringLiteral("save-into")));
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.before).toStdString());
        ToolSettings::shared()->setTool(c.before);
        AppDelegate::openImageAsNewPicture(TestImages::filled(30, 20, Qt::blue), QStringLiteral("Clip \u2013 0m03s"), saveInto);
        // No settle() is needed: the document is there when the call returns. Documents from
        // earlier cases stay open, so the new one is the last.
        ImageDocument *document = documents().last();
        EXPECT_EQ(document->displayName(), QStringLiteral("Clip \u2013 0m03s"));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(document->saveFolder, saveInto);
        EXPECT_EQ(document->canvas()->width, 30);
        EXPECT_EQ(ToolSettings::shared()->tool(), c.after);
        // These statics carry the picture and folder to the document being made. Left filled, they
        // could pass to a later document that has nothing to do with them.
        EXPECT_FALSE(ImageDocument::nextImage);
        EXPECT_FALSE(ImageDocument::nextSaveFolder);
        EXPECT_TRUE(windowOf(document)->window()->windowTitle().startsWith(QStringLiteral("Clip \u2013 0m03s")));
    }
    // Closing asks to save.
    ScriptedPrompter prompter;
    // The document counts as edited from the start, so closing it asks first even though nothing
    // was drawn.
    prompter.choose(QStringLiteral("Cancel"));
    windowOf(documents().last())->performClose();
    turn();
    EXPECT_EQ(prompter.alerts().size(), 1);

    // A failed open leaves the next values empty as well.
    controller->setDocumentMaker([]() -> Result<std::unique_ptr<Document>> { return fail(ErrorCode::fileReadUnknown, QStringLiteral("No documents today.")); },
                                 QStringLiteral("public.png"));
    ScriptedPrompter failing;
    failing.answer(0);
    AppDelegate::openImageAsNewPicture(TestImages::filled(4, 4, Qt::red), QStringLiteral("X"), saveInto);
    EXPECT_EQ(failing.alerts().size(), 1);
    EXPECT_FALSE(ImageDocument::nextImage);
    EXPECT_FALSE(ImageDocument::nextSaveFolder);
}

TEST_F(OpenOperations, ToggleSettingFlipsAndStores)
{
    ToolSettings &settings = *ToolSettings::shared();
    const bool before = settings.reverseBrowsing();
    // The setting is passed as a getter and setter pair; the value read by the first is negated
    // and stored through the second.
    AppDelegate::toggleSetting({&ToolSettings::reverseBrowsing, &ToolSettings::setReverseBrowsing});
    EXPECT_EQ(settings.reverseBrowsing(), !before);
    // Looks at the stored key as well, so a flip that changed just the object in memory would
    // fail.
    EXPECT_EQ(settings.defaults()->objectBool(QStringLiteral("LMReverseBrowsing")), !before);
    AppDelegate::toggleSetting({&ToolSettings::reverseBrowsing, &ToolSettings::setReverseBrowsing});
    EXPECT_EQ(settings.reverseBrowsing(), before);
}

namespace {

// The welcome card's "Back to" link on the real shell.
class ReopenLastPicture : public OpenOperations {
protected:
    static void remember(const QString &path)
    {
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(ToolSettings::sharedDefaults()->setValue(QStringLiteral("LMLastPicture"), PlistValue(path)));
    }
};

TEST_F(ReopenLastPicture, AGonePicturesFolderOpensItsFirstPictureInViewerMode)
{
    const QString holiday = folderOf({QStringLiteral("b.png"), QStringLiteral("a.png")});
    // gone.png is never written, so the folder is what remains to open; a.png comes first in it by
    // name.
    remember(holiday + QStringLiteral("/gone.png"));
    reopenLastPicture();
    settle();
    ASSERT_EQ(openNames(), QStringList{QStringLiteral("a.png")});
    EditorWindowController *window = windowOf(documents().first());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->status().viewing());
}

TEST_F(ReopenLastPicture, AnEmptyFolderSaysSo)
{
    // The folder is made inside a fresh one, so its own name is exactly "Holiday", as the message
    // quotes it.
    const QString holiday = TestImages::freshFolder(QStringLiteral("pictures")) + QStringLiteral("/Holiday");
    ASSERT_TRUE(QDir().mkpath(holiday));
    remember(holiday + QStringLiteral("/gone.png"));
    ScriptedPrompter prompter;
    prompter.answer(0);
    reopenLastPicture();
    settle();
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("There are no pictures in \u201CHoliday\u201D."));
    EXPECT_TRUE(documents().isEmpty());
}

TEST_F(ReopenLastPicture, AnExistingPictureOpens)
{
    const QString folder = folderOf({QStringLiteral("a.png"), QStringLiteral("c.png")});
    remember(folder + QStringLiteral("/c.png"));
    reopenLastPicture();
    settle();
    // c.png rather than a.png shows that the remembered picture itself opened, not the first in
    // its folder.
    EXPECT_EQ(openNames(), QStringList{QStringLiteral("c.png")});
}

} // namespace

namespace {

TEST_F(OpenOperations, AStepPastTheLastPictureShowsThePillForTwoAndAHalfSeconds)
{
    const QString folder = folderOf({QStringLiteral("a.png"), QStringLiteral("b.png")});
    AppDelegate::openURLs({QUrl::fromLocalFile(folder)});
    settle();
    ASSERT_EQ(documents().size(), 1);
    EditorWindowController *window = windowOf(documents().first());
    ASSERT_TRUE(window && window->status().viewing());
    ViewerPill *pill = window->workbench()->viewerPill();
    // Opening the folder shows a.png, so this step reaches b.png, the last one; the second step
    // has nowhere to go and brings up the pill.
    window->workbench()->actions().browse(1);
    settle();
    window->workbench()->actions().browse(1);
    // Checked without settle(), which could use up part of the time the pill stays on screen.
    ASSERT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->shownText(), QStringLiteral("This is the last picture"));
    QTest::qWait(2000);
    EXPECT_TRUE(pill->isVisible());
    // Still visible after 2 seconds and gone within another 1.5, so a stay between about 2 and 3.5
    // seconds passes. The margin allows for slow timers.
    EXPECT_TRUE(waitUntil([&] { return !pill->isVisible(); }, 1500));
}

} // namespace
