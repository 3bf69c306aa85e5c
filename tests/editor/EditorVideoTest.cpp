// Video control in the editor window, through a scripted playback on documents carrying a
// video: the playback's settings, the keys and commands, Edit This Frame and closing.
#include "EditorFixture.h"
#include "ScriptedPlayback.h"

#include "canvas/CanvasView.h"
#include "platform/beep/SystemBeep.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "platform/DefaultsStore.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "viewer/FolderBrowser.h"

#include <QFile>
#include <QTest>

namespace {

// Drives the editor window's video handling against scripted playbacks that record what the window
// asks of them as strings, such as "speed 2" or "stop", so the files opened need not hold a real
// movie. A test that opens a video makes its ScriptedPlaybacks first; last() is then the playback
// made most recently, while made() keeps the earlier ones for checks after browsing. Requests go
// in through the canvas's key hook, the window's commands or the workbench's closures, and the
// results are read from the recorded calls, the status and the beeps. The settings, the
// LMIncludeVideos default and the installed shell are shared by all tests, so SetUp saves them and
// TearDown puts them back.
class EditorVideo : public EditorFixture {
protected:
    // The old values are read before anything is written, so TearDown restores what the test found
    // and not what SetUp left. Videos are then switched on in the defaults for the whole test.
    void SetUp() override
    {
        EditorFixture::SetUp();
        ToolSettings &settings = *ToolSettings::shared();
        m_autoPlay = settings.autoPlayVideos();
        m_autoMuted = settings.autoPlayMuted();
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // Empty when the key was not stored at all, which TearDown treats differently from a
        // stored false.
        m_includeVideos = defaults->value(QStringLiteral("LMIncludeVideos"));
        (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(true));
        // Installing an empty shell hands back the one it replaces. Tests that install a shell of
        // their own can ignore that result, since the one kept here is what returns in the end.
        m_shell = EditorShell::install({});
    }
    // The shell goes back first. Shells installed by the tests capture local variables by
    // reference, and those are gone once the test body has returned, so their closures must not be
    // reachable any longer.
    void TearDown() override
    {
        EditorShell::install(m_shell);
        ToolSettings &settings = *ToolSettings::shared();
        settings.setAutoPlayVideos(m_autoPlay);
        settings.setAutoPlayMuted(m_autoMuted);
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // A key that was absent is removed again. Writing some default instead would leave a
        // stored value behind that later tests could read.
        if (m_includeVideos)
            (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), *m_includeVideos);
        else
            (void)defaults->remove(QStringLiteral("LMIncludeVideos"));
        EditorFixture::TearDown();
    }

    // Gives a fresh folder with one file for each name. Each file holds only the text "movie",
    // which is enough because the playback is scripted. A file that will not open is reported with
    // EXPECT, as ASSERT cannot be used in a function that returns a value.
    static QString folderOfVideos(const QStringList &names)
    {
        const QString where = TestImages::freshFolder(QStringLiteral("videos"));
        for (const QString &name : names) {
            QFile file(where + QLatin1Char('/') + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("movie");
        }
        return where;
    }

    // Alternates between waiting for the folder browser and one turn, ten times over, so that work
    // started by a turn is waited for in the next round. A timeout ends only this helper: the
    // failure is recorded, but the calling test runs on.
    static void settle(EditorWindowController *window)
    {
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(window->browser().waitUntilIdle(20000));
            turn();
        }
    }

private:
    bool m_autoPlay = true;
    bool m_autoMuted = false;
    // No value means the key was missing before the test.
    std::optional<PlistValue> m_includeVideos;
    EditorShell m_shell;
};

} // namespace

// Muting is remembered by the window and not written to the settings: autoPlayMuted stays false
// while b.mp4 comes up muted in the first window, and a second window on the same folder starts
// with sound.
TEST_F(EditorVideo, MutingCarriesToTheNextVideoOfTheWindowButNotToANewWindow)
{
    ScriptedPlaybacks playbacks;
    ToolSettings &settings = *ToolSettings::shared();
    settings.setAutoPlayVideos(true);
    settings.setAutoPlayMuted(false);
    const QString folder = folderOfVideos({"a.mp4", "b.mp4"});
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(folder + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(window);
    settle(window);
    // Exactly one playback for the first video, so that the second one counted after browsing must
    // belong to b.mp4.
    ASSERT_EQ(playbacks.made().size(), 1u);
    EXPECT_EQ(window->status().video().get(), playbacks.made().back().get());
    EXPECT_TRUE(playbacks.last().wantsPlay());
    EXPECT_FALSE(playbacks.last().muted());

    playbacks.last().setMuted(true);  // the control bar's mute button
    // The test muted the playback and not the window, so the window must have learnt of it from
    // the playback. This value is what the next video takes over.
    EXPECT_EQ(window->windowMuted(), true);
    window->browse(1);
    settle(window);
    ASSERT_EQ(playbacks.made().size(), 2u);
    // The front playback is the one of a.mp4. Its last call must be the stop, or it would go on
    // playing behind the new video.
    EXPECT_EQ(playbacks.made().front()->calls.last(), QStringLiteral("stop"));
    EXPECT_EQ(window->status().video().get(), playbacks.made().back().get());
    EXPECT_TRUE(playbacks.last().muted()) << "muted whatever the setting says";
    EXPECT_EQ(window->browser().target()->fileName(), QStringLiteral("b.mp4"));

    // The first window stays open and muted meanwhile, so the check below also shows that its mute
    // does not leak into other windows. From here last() is the new window's playback.
    EditorWindowController *other = videoWindow(QUrl::fromLocalFile(folder + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(other);
    EXPECT_FALSE(playbacks.last().muted()) << "a new window starts from the settings";
    // Changed while two windows are open; only the window opened afterwards is checked against the
    // new value.
    settings.setAutoPlayMuted(true);
    EditorWindowController *third = videoWindow(QUrl::fromLocalFile(folder + QStringLiteral("/b.mp4")));
    ASSERT_TRUE(third);
    EXPECT_TRUE(playbacks.last().muted());
}

// The muted setting is switched on to show that it counts only together with auto-play: with
// auto-play off the video is made paused and with its sound on.
TEST_F(EditorVideo, WithAutoPlayOffAVideoIsMadePausedAndUnmuted)
{
    ScriptedPlaybacks playbacks;
    ToolSettings &settings = *ToolSettings::shared();
    settings.setAutoPlayVideos(false);
    settings.setAutoPlayMuted(true);
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(folderOfVideos({"a.mp4"}) + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(window);
    ASSERT_EQ(playbacks.made().size(), 1u);
    EXPECT_FALSE(playbacks.last().wantsPlay());
    EXPECT_FALSE(playbacks.last().muted());
    EXPECT_FALSE(window->videoIsPlaying());
}

// Calls the canvas's key hook directly and checks both the one call that reaches the playback and
// the speed it ends with. The hook answers true for a key the video used and false for one left to
// the canvas.
TEST_F(EditorVideo, TheArrowsAndSpaceDriveThePlayback)
{
    ScriptedPlaybacks playbacks;
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(folderOfVideos({"a.mp4"}) + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(window);
    ScriptedPlayback &playback = playbacks.last();
    const auto key = window->canvasView()->onVideoKey;
    struct Case {
        const char *name;
        int speed;
        int key;
        QString call;
        int speedAfter;
    };
    // At speed 0 an arrow steps by one frame and the speed stays 0. Otherwise it moves along a
    // ladder of speeds: right takes 1 to 2 and 5 to 10, left takes -2 to -3, and left from 1 goes
    // straight to -1, passing over 0 so that it does not pause. Space takes 0 to 1 and brings any
    // other listed speed, forwards or backwards, to 0.
    const QList<Case> cases{
        {"right, paused", 0, Qt::Key_Right, QStringLiteral("step 1"), 0},
        {"left, paused", 0, Qt::Key_Left, QStringLiteral("step -1"), 0},
        {"right, playing", 1, Qt::Key_Right, QStringLiteral("speed 2"), 2},
        {"right, fast forward", 5, Qt::Key_Right, QStringLiteral("speed 10"), 10},
        {"left, playing", 1, Qt::Key_Left, QStringLiteral("speed -1"), -1},
        {"left, backwards", -2, Qt::Key_Left, QStringLiteral("speed -3"), -3},
        {"space, paused", 0, Qt::Key_Space, QStringLiteral("speed 1"), 1},
        {"space, fast forward", 10, Qt::Key_Space, QStringLiteral("speed 0"), 0},
        {"space, backwards", -5, Qt::Key_Space, QStringLiteral("speed 0"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        playback.playAt(c.speed);
        // Cleared after playAt, so the list compared below holds only what the key caused.
        playback.calls.clear();
        EXPECT_TRUE(key(c.key));
        EXPECT_EQ(playback.calls, QStringList{c.call});
        EXPECT_EQ(playback.speed(), c.speedAfter);
    }
    // The menu commands do the same.
    struct Command {
        const char *selector;
        int speed;
        QString call;
    };
    // At speed 0 videoFaster steps one frame, as the right arrow does, and from 3 it goes to 4
    // while videoSlower goes to 2.
    for (const Command &c : {Command{"videoPlayPause", 0, QStringLiteral("speed 1")}, Command{"videoFaster", 0, QStringLiteral("step 1")},
                             Command{"videoFaster", 3, QStringLiteral("speed 4")}, Command{"videoSlower", 3, QStringLiteral("speed 2")}}) {
        SCOPED_TRACE(c.selector);
        playback.playAt(c.speed);
        playback.calls.clear();
        EXPECT_TRUE(window->perform(QString::fromLatin1(c.selector)));
        EXPECT_EQ(playback.calls, QStringList{c.call});
    }
    // Every other key is the canvas's.
    playback.calls.clear();
    // Both halves matter: the hook must answer false, and it must not have touched the playback on
    // the way.
    for (const int other : {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_A), int(Qt::Key_Escape), int(Qt::Key_Return)})
        EXPECT_FALSE(key(other)) << other;
    EXPECT_TRUE(playback.calls.isEmpty());
}

// On a plain picture the hook refuses even the arrows and space, which therefore stay with the
// canvas.
TEST_F(EditorVideo, WithoutAPlaybackNoKeyIsTheVideos)
{
    EditorWindowController *window = untitledShown(QSize(100, 80));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->status().video());
    for (const int key : {int(Qt::Key_Right), int(Qt::Key_Left), int(Qt::Key_Space), int(Qt::Key_Up)})
        EXPECT_FALSE(window->canvasView()->onVideoKey(key)) << key;
    EXPECT_FALSE(window->videoIsPlaying());
    ScopedBeepCounter beeps;
    // True means that the command was recognised, not that it did something: without a playback
    // these three are silent.
    for (const char *selector : {"videoPlayPause", "videoFaster", "videoSlower"})
        EXPECT_TRUE(window->perform(QString::fromLatin1(selector)));
    EXPECT_EQ(beeps.count(), 0);
    // Unlike the three playback commands, asking for a frame without a video is answered with a
    // beep.
    window->perform(QStringLiteral("editThisFrame"));
    EXPECT_EQ(beeps.count(), 1);
}

// The refusal has to come before anything else happens: one beep, no call on the playback, not
// even the pause that normally comes first, and no note.
TEST_F(EditorVideo, EditThisFrameBeforeThePlaybackIsReadyOnlyBeeps)
{
    // The argument makes playbacks that do not report themselves ready.
    ScriptedPlaybacks playbacks(false);
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(folderOfVideos({"a.mp4"}) + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(window);
    // Opening the window may have left a note; it is cleared so that the last check speaks only
    // about the refused request.
    window->status().setNote(std::nullopt);
    ScopedBeepCounter beeps;
    window->workbench()->actions().editFrame();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(playbacks.last().calls.isEmpty());
    EXPECT_FALSE(window->status().note());
}

// The grabbed frame opens as a new, edited picture named for the video and the time, saving
// beside the video; a library video's picture has no folder.
TEST_F(EditorVideo, EditThisFrameOpensTheFrameAsANewPicture)
{
    ScriptedPlaybacks playbacks;
    // Keeps what the shell closure was given, since the frame arrives after the command has
    // returned and is checked only then.
    struct Opened {
        QImage image;
        QString name;
        std::optional<QUrl> folder;
    };
    QList<Opened> opened;
    EditorShell shell;
    shell.openImageAsNewPicture = [&](const QImage &image, const QString &name, const std::optional<QUrl> &folder) {
        opened.append({image, name, folder});
    };
    EditorShell::install(shell);
    const QString folder = folderOfVideos({"Beach.mp4"});
    // A url of the photo library and not of a file, so there is no folder beside it to save into.
    const QUrl library = PhotoRef{QStringLiteral("asset-3"), QStringLiteral("all")}.url();
    struct Case {
        const char *name;
        QUrl url;
        QString title;
        std::optional<QUrl> folder;
    };
    // Both cases grab at 3.4 seconds, which the title shows as 0m03s, without the tenths. The
    // folder is the video's own for a file and empty for the library video.
    const QList<Case> cases{
        {"a video file", QUrl::fromLocalFile(folder + QStringLiteral("/Beach.mp4")), QStringLiteral("Beach \u2013 0m03s"),
         QUrl::fromLocalFile(folder)},
        {"a library video", library, QStringLiteral("Sunset \u2013 0m03s"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EditorWindowController *window = videoWindow(c.url);
        ASSERT_TRUE(window);
        ScriptedPlayback &playback = playbacks.last();
        // Started playing so that the pause shows up as a call of its own, "speed 0".
        playback.playAt(1);
        playback.moveTo(3.4);
        playback.frame = TestImages::filled(32, 18, Qt::yellow);
        playback.calls.clear();
        window->perform(QStringLiteral("editThisFrame"));
        EXPECT_EQ(playback.calls.first(), QStringLiteral("speed 0")) << "paused first";
        EXPECT_TRUE(opened.isEmpty()) << "the grab answers later";
        // The grab is answered through the event loop, so the test has to let it run; two seconds
        // is the limit before the case fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
        // The grab asks for the exact 3.4 seconds; only the title is cut to whole seconds.
        EXPECT_EQ(playback.calls.last(), QStringLiteral("grab %1 3.4").arg(c.url.fileName()));
        EXPECT_EQ(opened.first().name, c.title);
        EXPECT_EQ(opened.first().folder, c.folder);
        EXPECT_EQ(opened.first().image.pixelColor(0, 0), QColor(Qt::yellow));
    }
}

// Two ways to fail, a playback without an asset and a grab without an image, must look the same to
// the user: a beep, the same note and no new picture.
TEST_F(EditorVideo, AFrameThatCannotBeReadBeepsAndSaysSo)
{
    ScriptedPlaybacks playbacks;
    int opened = 0;
    EditorShell shell;
    shell.openImageAsNewPicture = [&](const QImage &, const QString &, const std::optional<QUrl> &) { ++opened; };
    EditorShell::install(shell);
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(folderOfVideos({"a.mp4"}) + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(window);
    ScriptedPlayback &playback = playbacks.last();

    // No asset: no grab at all.
    playback.asset.reset();
    ScopedBeepCounter beeps;
    window->editShownFrame();
    // Checked without waiting, because with no asset there is no grab to answer later. The second
    // half has to wait for its beep.
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(window->status().note(), QStringLiteral("This frame could not be read"));
    // The calls made while opening are still in the list, so it is searched for a grab and not
    // compared with an empty one.
    EXPECT_FALSE(playback.calls.join(QLatin1Char(' ')).contains(QStringLiteral("grab")));

    // A grab that gives no image.
    playback.asset = QUrl::fromLocalFile(QStringLiteral("/a.mp4"));
    playback.frame.reset();
    // Without this the last check of the note could pass on the text left by the first half.
    window->status().setNote(std::nullopt);
    window->editShownFrame();
    // The counter runs on from the first half, so two means one more beep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return beeps.count() == 2; }, 2000));
    EXPECT_EQ(window->status().note(), QStringLiteral("This frame could not be read"));
    EXPECT_EQ(opened, 0);
}

// Closing must send exactly one stop and drop the playback from the status, so that nothing in the
// window can start it again.
TEST_F(EditorVideo, ClosingTheWindowStopsThePlaybackForGood)
{
    ScriptedPlaybacks playbacks;
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(folderOfVideos({"a.mp4"}) + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(window);
    // A shared pointer of the test's own keeps the playback alive, so its calls can still be read
    // after the window has let go of it.
    const std::shared_ptr<ScriptedPlayback> playback = playbacks.made().back();
    ASSERT_TRUE(window->status().video());
    window->windowWillClose();
    EXPECT_EQ(playback->calls.last(), QStringLiteral("stop"));
    EXPECT_FALSE(window->status().video());
    EXPECT_EQ(playback->calls.count(QStringLiteral("stop")), 1);
}

// Pins the exact set of commands open to a video, so a command added to or removed from the set
// has to be changed here too. Zooming and fitting are not among them.
TEST_F(EditorVideo, TheCommandsAVideoKeeps)
{
    const QSet<QString> expected{
        "goBack", "nextPicture", "previousPicture", "firstPicture", "lastPicture", "toggleStartInViewer",
        "toggleReverseBrowsing", "videoPlayPause", "videoFaster", "videoSlower", "editThisFrame", "combineDown",
        "chooseTool", "chooseSize", "chooseShapeStyle", "chooseLeftColor", "chooseRightColor", "pickLeftColor",
        "pickRightColor", "swapColors", "resetColors", "saveLeftColor", "chooseStamp", "importStamp", "showMetadata",
        "toggleStripOnSave", "toggleSidePanel", "toggleToolBar", "toggleAutoHide", "toggleFocus", "toggleFullViewOnStart",
        "choosePanelSide", "toggleSnaps", "toggleFullScreenFocus", "toggleMaximize", "toggleGrid", "toggleKeepObjects",
        "toggleOnionSkin"};
    // A set swallows duplicates, so a name listed twice above would show up here as a smaller
    // size.
    EXPECT_EQ(expected.size(), 38);
    EXPECT_EQ(EditorWindowController::videoAllowedActions(), expected);
}

// The workbench's closure must end in the shell's folder chooser, once, even from an untitled
// window that has no folder of its own.
TEST_F(EditorVideo, TheBrowseFolderClosureAsksTheShell)
{
    int asked = 0;
    EditorShell shell;
    shell.chooseFolderToBrowse = [&] { ++asked; };
    EditorShell::install(shell);
    EditorWindowController *window = untitledShown(QSize(100, 80));
    ASSERT_TRUE(window);
    window->workbench()->actions().browseFolder();
    EXPECT_EQ(asked, 1);
}
