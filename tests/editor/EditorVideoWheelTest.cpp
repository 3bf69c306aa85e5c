// Videos in a real editor window on a real X server: real wheel clicks of the X pointer over
// the picture and over the control bar browse the folder, as over a picture; the window's note
// stands above the bar.
#include "EditorFixture.h"
#include "RealVideoSettings.h"

#include "documents/ImageDocument.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/ViewerPill.h"
#include "panels/Workbench.h"
#include "platform/DefaultsStore.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "support/XdoTool.h"
#include "viewer/FolderBrowser.h"
#include "viewer/MediaPlayback.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/VideoControls.h"
#include "viewer/stage/VideoStage.h"

#include <QFile>
#include <QSlider>
#include <QToolButton>

using VideoFixtures::Clip;

namespace {

class EditorVideoWheelUnderX11 : public EditorUnderX11 {
protected:
    void SetUp() override
    {
        EditorUnderX11::SetUp();
        if (IsSkipped())
            return;
        m_started = true;
        m_video.take();
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        m_video.restoreSettings();
        EditorUnderX11::TearDown();
        m_video.restoreFactory();
    }

    // A window opened on the video as the video road opens one.
    EditorWindowController *videoWindowFor(const QString &path) { return fileShown(path); }

    static VideoStage *stageOf(EditorWindowController *window)
    {
        for (VideoStage *stage : window->workbench()->findChildren<VideoStage *>())
            if (stage->isVisible())
                return stage;
        return nullptr;
    }

    // The name of the video the window plays, or "" for none.
    static QString playing(EditorWindowController *window)
    {
        const std::shared_ptr<VideoPlayback> video = window->status().video();
        return video ? video->source().url.fileName() : QString();
    }

    // One real notch of the X pointer's wheel at `point` of `widget`: button 5 turns it
    // towards the user, button 4 away.
    static void wheelAt(QWidget *widget, QPoint point, bool towardsUser)
    {
        const QPoint global = widget->mapToGlobal(point);
        XdoTool::run({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
        waitFor(100);
        XdoTool::run({QStringLiteral("click"), towardsUser ? QStringLiteral("5") : QStringLiteral("4")});
    }

private:
    RealVideoSettings m_video;
    bool m_started = false;
};

} // namespace

TEST_F(EditorVideoWheelUnderX11, TheWheelOverTheVideoAndOverItsBarBrowsesTheFolder)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("two-videos"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Mp4), folder + QStringLiteral("/a.mp4")));
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Webm), folder + QStringLiteral("/b.webm")));
    EditorWindowController *window = fileShown(folder + QStringLiteral("/a.mp4"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->status().viewing());
    ASSERT_TRUE(window->browser().waitUntilIdle(20000));
    turn();

    const struct {
        const char *over;
        bool towardsUser;
        const char *then;
    } turns[] = {{"video", true, "b.webm"}, {"bar", false, "a.mp4"}, {"scrubber", true, "b.webm"}, {"video", false, "a.mp4"}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.over);
        ASSERT_TRUE(waitUntil([&] { return stageOf(window) && window->status().video()->ready(); }, 10000));
        VideoStage *stage = stageOf(window);
        const QString over = QString::fromLatin1(t.over);
        if (over == QLatin1String("video"))
            wheelAt(stage->surface(), stage->surface()->rect().center() - QPoint(0, 60), t.towardsUser);
        else if (over == QLatin1String("bar"))
            wheelAt(stage->controls()->playButton(), stage->controls()->playButton()->rect().center(), t.towardsUser);
        else
            wheelAt(stage->controls()->scrubber(), stage->controls()->scrubber()->rect().center(), t.towardsUser);
        EXPECT_TRUE(waitUntil([&] { return playing(window) == QLatin1String(t.then); }, 5000))
            << "the window shows " << playing(window).toStdString();
        ASSERT_TRUE(window->browser().waitUntilIdle(20000));
        turn();
        waitFor(300);
    }
}

// Browsing to a video shows the window's note ("name · k of n") above the video's control
// bar, not over it; on a picture it sits at the bottom of the canvas as before.
TEST_F(EditorVideoWheelUnderX11, ThePillOfABrowsedVideoStandsAboveItsBar)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("pill"));
    ASSERT_TRUE(TestImages::filled(320, 240, Qt::darkGreen).save(folder + QStringLiteral("/a.png")));
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Mp4), folder + QStringLiteral("/b.mp4")));
    EditorWindowController *window = videoWindowFor(folder + QStringLiteral("/b.mp4"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->browser().waitUntilIdle(20000));
    window->browse(-1);
    ASSERT_TRUE(window->browser().waitUntilIdle(20000));
    turn();
    ASSERT_TRUE(waitUntil([&] { return playing(window).isEmpty(); }, 5000));
    ViewerPill *pill = window->workbench()->findChild<ViewerPill *>();
    ASSERT_TRUE(pill);
    const int pictureBottom = pill->geometry().bottom();

    window->browse(1);
    ASSERT_TRUE(waitUntil([&] { return playing(window) == QLatin1String("b.mp4") && stageOf(window); }, 10000));
    turn();
    ASSERT_TRUE(waitUntil([&] { return pill->isShown(); }, 5000));
    VideoStage *stage = stageOf(window);
    const QRect bar(stage->controls()->mapTo(pill->parentWidget(), QPoint()), stage->controls()->size());
    const QRect shownAt = pill->geometry();
    EXPECT_LT(shownAt.bottom(), bar.top()) << "the pill ends at " << shownAt.bottom() << ", the bar starts at " << bar.top();
    EXPECT_LT(shownAt.bottom(), pictureBottom);
    EXPECT_TRUE(pill->shownText().startsWith(QStringLiteral("b.mp4")));
}
