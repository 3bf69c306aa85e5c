// Videos opened by the roads that go through the document controller: File ▸ Open… with the
// open panel, Open Recent and a drop on a window, each with the real player in a real window.
#include "AppFixture.h"

#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/status/EditorStatus.h"
#include "panels/Workbench.h"
#include "platform/Dispatch.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/MediaPlayback.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/VideoStage.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>

#include <functional>

using VideoFixtures::Clip;

namespace {

// Fixture that runs the real player in real windows. A test puts a clip in place with clipNamed,
// opens it by one of the roads, calls settle, and then passes the window found by windowShowing to
// expectShowsAndPlays.
class VideoOpeningUnderX11 : public AppFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        AppFixture::SetUp();
        // A skipped SetUp returns before this line, yet gtest still calls TearDown, which goes by
        // this flag to know whether there is anything to undo.
        m_started = true;
        // The factory is shared by the whole process, so the value handed back is kept and put
        // back in TearDown.
        m_factory = VideoPlayback::setFactory(&MediaPlayback::make);
        delegate().installMakers();
        delegate().installMainMenu();
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        // The loop runs over a copy of the list, so a document that leaves the controller as it
        // closes does not disturb the iteration.
        for (Document *document : QList(controller->documents()))
            document->close();
        // Work still under way from the closed documents ends here, while the fixture and the
        // player's factory are still in place.
        settle();
        AppFixture::TearDown();
        VideoPlayback::setFactory(std::move(m_factory));
    }

    static void settle()
    {
        // One round is not enough: a background job can post to the main thread, and what runs
        // there can start another job. Ten rounds of waiting and turning the event loop let such
        // chains run out.
        for (int i = 0; i < 10; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }

    // The clip copied into a fresh folder under `name`.
    static QUrl clipNamed(Clip clip, const QString &name)
    {
        // Each call gets a folder of its own, so the file name alone can be chosen freely;
        // windowShowing later finds the document by that name.
        const QString folder = TestImages::freshFolder(QStringLiteral("videos"));
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(VideoFixtures::path(clip), path));
        return QUrl::fromLocalFile(path);
    }

    // The window that shows the video named `name`, once one does.
    EditorWindowController *windowShowing(const QString &name)
    {
        EditorWindowController *found = nullptr;
        waitUntil(
            [&] {
                // The documents are searched again on each poll, since the video may be attached
                // some time after the document is made. A match whose window is not there yet
                // leaves `found` null and the polling goes on. After ten seconds the result is
                // null, which expectShowsAndPlays reports.
                for (Document *document : controller->documents()) {
                    auto *image = qobject_cast<ImageDocument *>(document);
                    if (!image || !image->video || image->video->url.fileName() != name)
                        continue;
                    found = windowOf(image);
                }
                return found != nullptr;
            },
            10000);
        return found;
    }

    // The window's video shows its first frame, then plays on.
    static void expectShowsAndPlays(EditorWindowController *window)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so callers must
        // still expect a null window afterwards.
        ASSERT_TRUE(window);
        const std::shared_ptr<VideoPlayback> playback = window->status().video();
        ASSERT_TRUE(playback) << "the window plays the document's video";
        ASSERT_TRUE(waitUntil([&] { return playback->ready(); }, 10000));
        // The workbench may hold several stages; the visible one is the one whose picture counts.
        VideoStage *stage = nullptr;
        for (VideoStage *candidate : window->workbench()->findChildren<VideoStage *>())
            if (candidate->isVisible())
                stage = candidate;
        ASSERT_TRUE(stage);
        ASSERT_TRUE(waitUntil([&] { return !stage->surface()->shownImage().isNull(); }, 10000)) << "a frame shows";
        EXPECT_NEAR(VideoFixtures::frameNumber(stage->surface()->shownImage()), 0, 1) << "the first frame";
        // The speed is set only after the first frame has been checked, as playing would carry the
        // picture past it.
        playback->setSpeed(1);
        EXPECT_TRUE(waitUntil([&] { return playback->time() > 0.3; }, 10000)) << "it plays";
        // The clock moving on does not prove that the picture does, so the frame number is read
        // from the shown image as well.
        EXPECT_TRUE(waitUntil([&] { return VideoFixtures::frameNumber(stage->surface()->shownImage()) > 5; }, 10000))
            << "later frames show";
    }

private:
    VideoPlayback::Factory m_factory;
    bool m_started = false;
};

// File ▸ Open… through the open panel, for the containers the program plays.
TEST_F(VideoOpeningUnderX11, OpenFromThePanelShowsAndPlaysTheVideo)
{
    const struct {
        Clip clip;
        const char *name;
    } cases[] = {{Clip::grey30Mp4, "h264.mp4"}, {Clip::grey30Webm, "vp9.webm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl file = clipNamed(c.clip, QString::fromLatin1(c.name));
        ScriptedPrompter prompter;
        // The command gets a scripted panel that answers with this file in place of a real dialog.
        // The lambda holds its own copy of the URL.
        PanelMakerGuard panels(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"),
                               [file] { return new ScriptedOpenPanel(QList<QUrl>{file}); });
        delegate().installMakers();
        std::unique_ptr<QAction> open(CommandAction::make(QStringLiteral("openDocument"), nullptr));
        ASSERT_TRUE(CommandRouter::shared().perform(open.get()));
        settle();
        EXPECT_TRUE(prompter.alerts().isEmpty()) << prompter.alerts().value(0).message.toStdString();
        EditorWindowController *window = windowShowing(QString::fromLatin1(c.name));
        expectShowsAndPlays(window);
        EXPECT_EQ(controller->recentDocumentURLs().value(0), file) << "listed in Open Recent";
        // What the user sees, saved into KOLVANE_SCREENSHOTS when that is set.
        const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
        // The window can be null here, because a failed check in expectShowsAndPlays does not end
        // the test.
        if (window && !folder.isEmpty() && c.clip == Clip::grey30Mp4) {
            const QRect frame = window->frame()->frameGeometry();
            // Window 0 stands for the whole screen, so this cuts the frame's area out of what is
            // displayed, decorations and video included.
            const QImage grab = window->frame()->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            EXPECT_TRUE(grab.save(folder + QStringLiteral("/video-opened-from-the-panel@1x.png")));
        }
    }
}

TEST_F(VideoOpeningUnderX11, OpenRecentShowsAndPlaysTheVideo)
{
    const QUrl file = clipNamed(Clip::grey30Webm, QStringLiteral("recent.webm"));
    // Starting from an empty list, the entry found below can only come from the URL noted on the
    // next line.
    controller->clearRecentDocuments();
    controller->noteNewRecentDocumentURL(file);
    QMenu *fileMenu = nullptr;
    for (QMenu *menu : delegate().menus())
        if (menu->title() == QLatin1String("File"))
            fileMenu = menu;
    ASSERT_TRUE(fileMenu);
    QMenu *recent = fileMenu->findChild<QMenu *>(QStringLiteral("openRecentMenu"));
    ASSERT_TRUE(recent);
    // Qt sends this signal just before a menu opens. Sending it by hand runs whatever fills the
    // menu without putting a popup on the screen.
    Q_EMIT recent->aboutToShow();
    QAction *entry = nullptr;
    for (QAction *action : recent->actions())
        if (action->text() == QLatin1String("recent.webm"))
            entry = action;
    ASSERT_TRUE(entry);
    ScriptedPrompter prompter;
    entry->trigger();
    settle();
    EXPECT_TRUE(prompter.alerts().isEmpty()) << prompter.alerts().value(0).message.toStdString();
    expectShowsAndPlays(windowShowing(QStringLiteral("recent.webm")));
}

// A plain red picture supplies the window to drop on. The video is then looked for among all
// documents, so the test does not depend on which window ends up showing it.
TEST_F(VideoOpeningUnderX11, ADroppedVideoShowsAndPlays)
{
    EditorWindowController *target = pictureShown(TestImages::filled(40, 30, Qt::red));
    const QUrl file = clipNamed(Clip::grey30Mp4, QStringLiteral("dropped.mp4"));
    QMimeData data;
    data.setUrls({file});
    ScriptedPrompter prompter;
    EXPECT_TRUE(dragOnto(target->frame(), data, canvasPointInFrame(target)).dropped);
    settle();
    EXPECT_TRUE(prompter.alerts().isEmpty()) << prompter.alerts().value(0).message.toStdString();
    expectShowsAndPlays(windowShowing(QStringLiteral("dropped.mp4")));
}

} // namespace
