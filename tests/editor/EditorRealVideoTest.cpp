// Editor windows showing real video files with the real player: the stage over the canvas
// view, browsing a folder of videos and a picture, keys after a click on the controls, the
// Edit This Frame command's pixels, and its validation.
#include "EditorFixture.h"
#include "RealVideoSettings.h"

#include "canvas/CanvasView.h"
#include "documents/ImageDocument.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "platform/DefaultsStore.h"
#include "platform/commands/Responder.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/FolderBrowser.h"
#include "viewer/MediaPlayback.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/VideoControls.h"
#include "viewer/stage/VideoStage.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QToolButton>

using VideoFixtures::Clip;

namespace {

// Opens real video files in editor windows and checks what the user would meet: the stage, the
// playback, the keys and the frame handed on for editing. The fixture takes over the video
// settings and installs an empty shell, keeping the earlier one so that it can be put back.
// Playback becomes ready some time after a file is shown, so the tests wait for it before they use
// the player. One test walks through a folder of two videos and a picture; the other compares an
// extracted frame with ffmpeg's.
class EditorRealVideo : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_video.take();
        // install() hands back the shell it replaces, and TearDown needs that value to restore it.
        m_shell = EditorShell::install({});
    }
    void TearDown() override
    {
        // The shell and the video settings go back before the base is torn down, and the factory
        // only after it.
        EditorShell::install(m_shell);
        m_video.restoreSettings();
        EditorFixture::TearDown();
        m_video.restoreFactory();
    }

    // A workbench may hold more than one stage, so the visible one is looked for. Null means that
    // none is on show, which the picture at the end of the folder relies on.
    static VideoStage *stageOf(EditorWindowController *window)
    {
        const QList<VideoStage *> stages = window->workbench()->findChildren<VideoStage *>();
        for (VideoStage *stage : stages)
            if (stage->isVisible())
                return stage;
        return nullptr;
    }

    // The command is identified by the action's object name, so a bare action with that name is
    // enough to ask whether it would be enabled.
    static bool enabled(EditorWindowController *window, const char *selector)
    {
        QAction item;
        item.setObjectName(QString::fromLatin1(selector));
        ItemUpdate update;
        return window->validateMenu(item, false, update);
    }

    // A turn can give the browser new work, so waiting and turning alternate ten times. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    static void settle(EditorWindowController *window)
    {
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(window->browser().waitUntilIdle(20000));
            turn();
        }
    }

private:
    RealVideoSettings m_video;
    EditorShell m_shell;
};

} // namespace

TEST_F(EditorRealVideo, TheStageFollowsTheFolderAndKeepsTheKeysWithTheCanvas)
{
    // The names a, b and c fix the order in which browsing by one reaches the files.
    const QString folder = TestImages::freshFolder(QStringLiteral("mixed"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Mp4), folder + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Webm), folder + QStringLiteral("/b.webm")));
    ASSERT_TRUE(TestImages::filled(40, 30, Qt::red).save(folder + QStringLiteral("/c.png")));
    EditorWindowController *window = fileShown(folder + QStringLiteral("/a.mp4"));
    ASSERT_TRUE(window);
    settle(window);

    // Holding the shared pointer keeps the first playback alive, so its speed can still be read
    // after browsing away.
    const std::shared_ptr<VideoPlayback> first = window->status().video();
    ASSERT_TRUE(first);
    EXPECT_TRUE(dynamic_cast<MediaPlayback *>(first.get()));
    EXPECT_FALSE(enabled(window, "editThisFrame")) << "not before the player is ready";
    ASSERT_TRUE(waitUntil([&] { return first->ready(); }, 10000));
    EXPECT_TRUE(enabled(window, "editThisFrame"));
    VideoStage *stage = stageOf(window);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->surface()->canvas(), window->canvasView()) << "wheel events go to the canvas view";
    EXPECT_TRUE(waitUntil([&] { return !stage->surface()->shownImage().isNull(); }, 5000)) << "the first frame shows";

    // A click on a control leaves the keys with the canvas.
    window->canvasView()->setFocus();
    QToolButton *play = stage->controls()->playButton();
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    // The click starts playback at speed 1, so the 0 after Space can only come from the key being
    // handled.
    EXPECT_EQ(first->speed(), 1);
    QTest::keyClick(window->canvasView(), Qt::Key_Space);
    EXPECT_EQ(first->speed(), 0) << "Space reached the window's video keys";

    window->browse(1);
    settle(window);
    const std::shared_ptr<VideoPlayback> second = window->status().video();
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->source().url.fileName(), QStringLiteral("b.webm"));
    // It was already paused by Space, and browsing on must not have started it again.
    EXPECT_EQ(first->speed(), 0);
    turn();
    VideoStage *next = stageOf(window);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->playback(), second.get());

    window->browse(1);
    settle(window);
    EXPECT_FALSE(window->status().video()) << "a picture has no stage";
    turn();
    EXPECT_FALSE(stageOf(window));
}

TEST_F(EditorRealVideo, EditThisFrameOpensTheUprightFrameOnScreen)
{
    struct Opened {
        QImage image;
        QString name;
    };
    // The value stays empty until the shell's callback has run, which gives the wait below
    // something to watch.
    std::optional<Opened> opened;
    EditorShell shell;
    shell.openImageAsNewPicture = [&](const QImage &image, const QString &name, const std::optional<QUrl> &) {
        opened = Opened{image, name};
    };
    // The returned shell is dropped on purpose: it is the empty one from SetUp, and m_shell still
    // holds the one to restore.
    EditorShell::install(shell);
    const QString file = VideoFixtures::path(Clip::rotatedMp4);
    EditorWindowController *window = this->fileShown(file);
    ASSERT_TRUE(window);
    const std::shared_ptr<VideoPlayback> playback = window->status().video();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(waitUntil([&] { return playback->ready(); }, 10000));
    // The name below counts whole seconds, so 3.4 reads 0m03s, while the pixels are compared with
    // ffmpeg's frame at the full 3.4.
    playback->seekExactly(3.4);
    window->perform(QStringLiteral("editThisFrame"));
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }, 10000));
    EXPECT_EQ(opened->name, QStringLiteral("rotated \u2013 0m03s"));
    const std::optional<QImage> expected = VideoFixtures::ffmpegFrame(file, 3.4);
    ASSERT_TRUE(expected);
    EXPECT_EQ(opened->image.size(), QSize(108, 192));
    EXPECT_TRUE(TestImages::imagesNear(opened->image, *expected, 40)) << "upright, the box where ffmpeg has it";
    // The tolerance of 40 above forgives differences in single pixels; the average brightness is
    // held much closer, to within 1.
    EXPECT_NEAR(VideoFixtures::meanGrey(opened->image), VideoFixtures::meanGrey(*expected), 1.0);
}
