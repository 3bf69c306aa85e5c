// Videos through the video module as the program plays them: the module and Qt Multimedia are
// mapped only once a video is shown, and a missing module makes a video that can't be played.
#include "ModuleMaps.h"
#include "files/PictureFile.h"
#include "platform/ProgramModule.h"
#include "platform/SystemLog.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/VideoModule.h"
#include "viewer/VideoPlayback.h"
#include "viewer/VideoSurface.h"
#include "viewer/stage/FailureNotice.h"
#include "viewer/stage/VideoStage.h"

#include <gtest/gtest.h>

#include <memory>

using VideoFixtures::Clip;

namespace {

// Opens a clip the way the program opens a file. A clip that can't be opened is reported without
// ending the test, and the caller then gets an empty source, as it does for a file without a
// video.
VideoSource sourceOf(Clip clip)
{
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(VideoFixtures::path(clip)));
    EXPECT_TRUE(opened) << opened.error().message.toStdString();
    return opened && opened->video ? *opened->video : VideoSource{};
}

// Takes away whatever playback factory is set, so that each test starts without one and calls
// `VideoModule::install()` itself. The earlier factory is kept here and put back afterwards.
class VideoModuleTest : public testing::Test {
protected:
    void SetUp() override { m_factory = VideoPlayback::setFactory({}); }
    void TearDown() override { VideoPlayback::setFactory(std::move(m_factory)); }

private:
    VideoPlayback::Factory m_factory;
};

TEST_F(VideoModuleTest, TheFirstVideoLoadsTheModuleAndPlaysWithItsPlayerAndSurface)
{
    // Opened before the two checks below, so they also show that reading a video file's details
    // doesn't load the module.
    const VideoSource source = sourceOf(Clip::grey30Mp4);
    ASSERT_FALSE(ModuleMaps::mapped(QStringLiteral("kolvane-video.so")));
    ASSERT_FALSE(ModuleMaps::mapped(QStringLiteral("libQt6Multimedia.so"))) << "nothing before the module links Qt Multimedia";

    VideoModule::install();
    const std::shared_ptr<VideoPlayback> playback = VideoPlayback::make(source, true, true);
    ASSERT_TRUE(playback);
    EXPECT_TRUE(ModuleMaps::mapped(QStringLiteral("kolvane-video.so")));
    EXPECT_TRUE(ModuleMaps::mapped(QStringLiteral("libQt6Multimedia.so")));
    // The concrete classes belong to the module, so they are recognised by their meta-object names
    // instead of by type.
    EXPECT_STREQ(playback->metaObject()->className(), "MediaPlayback");
    EXPECT_TRUE(playback->inherits("VideoPlayback")) << "the module's classes stand on the program's";

    // Made without a parent, so the pointer owns it. Being declared after `playback`, it is
    // destroyed first, before the playback whose player it is given.
    const std::unique_ptr<VideoSurface> surface(VideoSurface::make(nullptr));
    EXPECT_STREQ(surface->metaObject()->className(), "PlayerSurface");
    surface->resize(320, 240);
    surface->setPlayer(playback->player());
    ASSERT_TRUE(waitUntil([&] { return playback->ready(); }, 10000));
    EXPECT_FALSE(playback->failed());
    EXPECT_TRUE(waitUntil([&] { return !surface->shownImage().isNull(); }, 10000)) << "its frames reach the surface";
    // A shown frame alone could be a still picture; the advancing time shows that playback is
    // running.
    EXPECT_TRUE(waitUntil([&] { return playback->time() > 0.2; }, 5000)) << "it plays";
    EXPECT_GT(playback->measuredDuration(), 1.5);
    playback->stop();
}

TEST_F(VideoModuleTest, WithoutTheModuleAVideoCantBePlayedAndTheLogSaysWhy)
{
    const VideoSource source = sourceOf(Clip::grey30Mp4);
    const QString empty = TestImages::freshFolder(QStringLiteral("no-modules"));
    ProgramModule::setFolderForTests(empty);
    QStringList lines;
    SystemLog::Sink previous = SystemLog::setSink([&lines](const QString &line) { lines.append(line); });

    VideoModule::install();
    const std::shared_ptr<VideoPlayback> playback = VideoPlayback::make(source, true, false);
    // A missing module still gives a playback object, one that has failed from the start, so
    // callers need no null check and no waiting.
    ASSERT_TRUE(playback);
    EXPECT_TRUE(playback->failed());
    EXPECT_FALSE(playback->ready());
    VideoStage stage(playback, {}, nullptr, {});
    // The stage itself is never shown, so `isVisible()` would be false in any case; this asks
    // whether the notice would appear along with the stage.
    EXPECT_TRUE(stage.notice()->isVisibleTo(&stage)) << FailureNotice::text.toStdString();
    EXPECT_EQ(stage.surface()->shownImage(), QImage());
    // Using a failed playback must neither load Qt Multimedia nor log the reason again, which the
    // checks below confirm.
    playback->setSpeed(1);
    playback->step(1);
    EXPECT_FALSE(ModuleMaps::mapped(QStringLiteral("libQt6Multimedia.so")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(empty + QStringLiteral("/kolvane-video.so"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("there is no such file"))) << lines.front().toStdString();

    SystemLog::setSink(std::move(previous));
    ProgramModule::setFolderForTests({});
}

} // namespace
