// Videos in the panel with the real player: the placeholder size until the real one is known,
// auto-play and its muting, files that hold no picture track, and the player stopping when the
// panel goes.
#include "PreviewFixture.h"

#include "files/VideoPrefetch.h"
#include "objects/ToolSettings.h"
#include "support/QtPrinters.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/MediaPlayback.h"
#include "viewer/preview/PreviewCaption.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewPlayer.h"
#include "viewer/preview/PreviewView.h"
#include "viewer/VideoSurface.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using VideoFixtures::Clip;

namespace {

// Runs the panel with MediaPlayback as its player. The factory and the auto-play settings are
// shared by the whole process, so SetUp notes their values and TearDown puts them back, whatever a
// test has changed in between.
class PreviewVideo : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        m_factory = VideoPlayback::setFactory(&MediaPlayback::make);
        const ToolSettings &settings = *ToolSettings::shared();
        m_autoPlay = settings.autoPlayVideos();
        m_muted = settings.autoPlayMuted();
    }
    void TearDown() override
    {
        // The base fixture is taken down while this test's factory and settings are still in
        // force; they are restored only afterwards. Moving the factory out is fine because
        // GoogleTest builds a new fixture object for each test.
        PreviewFixture::TearDown();
        ToolSettings::shared()->setAutoPlayVideos(m_autoPlay);
        ToolSettings::shared()->setAutoPlayMuted(m_muted);
        VideoPlayback::setFactory(std::move(m_factory));
    }
    static void autoPlay(bool play, bool muted)
    {
        ToolSettings::shared()->setAutoPlayVideos(play);
        ToolSettings::shared()->setAutoPlayMuted(muted);
    }
    // Needs a panel on show, since it dereferences the current model.
    static PreviewModel &model() { return *PreviewPanel::currentModel(); }
    // Null when the model has no player, and also when the player is not a MediaPlayback, as with
    // the factory of the poster test.
    static MediaPlayback *playback() { return qobject_cast<MediaPlayback *>(model().player()); }
    // Recognises the placeholder by its value, so a clip that really measured 1280 × 720 would
    // look unmeasured for ever; use it only with clips of another size.
    static bool sizeKnown() { return model().pixels() != QSizeF(1280, 720); }

private:
    VideoPlayback::Factory m_factory;
    bool m_autoPlay = true;
    bool m_muted = true;
};

} // namespace

// Muting belongs to auto-play: a video that the user starts by hand should be heard, so with
// auto-play off the muting setting has no effect, neither at the start nor once the player is
// ready.
TEST_F(PreviewVideo, WithAutoPlayOffItWaitsPausedWithSoundEvenWhenMutingIsOn)
{
    autoPlay(false, true);
    PreviewPanel::show(urls({VideoFixtures::path(Clip::soundMp4)}), QPointF(100, 100));
    ASSERT_TRUE(PreviewPanel::current());
    ASSERT_TRUE(playback());
    EXPECT_FALSE(playback()->muted());
    settle();
    EXPECT_EQ(model().pixels(), QSizeF(320, 240));
    // The player is looked up anew on each try and checked for null, because a video that fails
    // loses its player and the condition would otherwise dereference nothing.
    EXPECT_TRUE(waitUntil([] { return playback() && playback()->ready(); }, 10000));
    // Gives a player that wrongly starts by itself the time to do so before the state is checked.
    waitFor(300);
    ASSERT_TRUE(playback());
    EXPECT_EQ(playback()->speed(), 0);
    EXPECT_NE(playback()->mediaPlayer().playbackState(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(playback()->muted());
    PreviewView *view = PreviewPanel::current()->view();
    EXPECT_EQ(view->shownMedia(), static_cast<QWidget *>(view->player()));
    EXPECT_EQ(view->player()->player(), playback());
    EXPECT_TRUE(view->openButton()->isEnabled());
}

TEST_F(PreviewVideo, WithAutoPlayAndMutingOnItPlaysSilentlyOnceItsSizeIsKnown)
{
    autoPlay(true, true);
    PreviewPanel::show(urls({VideoFixtures::path(Clip::soundMp4)}), QPointF(100, 100));
    ASSERT_TRUE(playback());
    // The placeholder sizes the panel until the worker has measured the video; the caption
    // names no size that was not read.
    EXPECT_EQ(model().pixels(), QSizeF(1280, 720));
    EXPECT_EQ(model().caption(), QStringLiteral("sound.mp4"));
    // 1280 × 720 fits as 480 × 270, and with the margins and the caption that makes 504 × 328.
    EXPECT_EQ(PreviewPanel::current()->size(), QSize(504, 328));
    // Auto-play is on, yet the speed stays 0 until the size is known; the muting, in contrast, is
    // already set, so no sound can slip out when playing begins.
    EXPECT_EQ(playback()->speed(), 0);
    EXPECT_TRUE(playback()->muted());
    ASSERT_TRUE(waitUntil(sizeKnown, 20000));
    EXPECT_EQ(model().pixels(), QSizeF(320, 240));
    EXPECT_TRUE(model().caption().endsWith(QStringLiteral(" · 320 × 240")));
    // Small videos are not enlarged: 320 + 24 by 240 + 24 + 34.
    EXPECT_EQ(PreviewPanel::current()->size(), QSize(344, 298));
    // The condition below uses the player without a null check, so the test stops here if the
    // video has failed.
    ASSERT_TRUE(playback());
    EXPECT_TRUE(waitUntil([] { return playback()->mediaPlayer().playbackState() == QMediaPlayer::PlayingState; }, 10000));
    EXPECT_EQ(playback()->speed(), 1);
    EXPECT_TRUE(playback()->muted());
}

// A QuickTime file with only sound is a video by its type but has nothing to show; a plain
// audio file is no video at all and is no picture either.
TEST_F(PreviewVideo, AFileWithoutAPictureTrackCannotBePlayed)
{
    autoPlay(true, true);
    PreviewPanel::show(urls({VideoFixtures::path(Clip::audioOnlyMov)}), QPointF(100, 100));
    ASSERT_TRUE(playback());
    // Follows the player object itself: the check further down wants it destroyed, not merely
    // detached from the model.
    QPointer<VideoPlayback> player = playback();
    settle();
    ASSERT_TRUE(waitUntil([] { return model().problem().has_value(); }, 20000));
    EXPECT_EQ(model().problem(), PreviewModel::cannotPlay);
    EXPECT_FALSE(model().player());
    EXPECT_FALSE(player);
    PreviewView *view = PreviewPanel::current()->view();
    EXPECT_EQ(view->shownMedia(), view->problemView());
    EXPECT_EQ(view->problemText()->text(), QStringLiteral("This video can't be played"));
    EXPECT_FALSE(view->openButton()->isEnabled());

    const QString audio = path(QStringLiteral("sound.m4a"));
    // The same bytes under another extension: what differs is only the name, and with it the type.
    // The panel then refuses the file as soon as it is shown, without creating a player, so
    // nothing has to be waited for.
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::audioOnlyMov), audio));
    PreviewPanel::show(urls({audio}), QPointF(100, 100));
    EXPECT_FALSE(model().player());
    EXPECT_EQ(model().problem(), PreviewModel::notAPicture);
}

// Covers both ways a playing video can lose its panel: another show() and close(). In both the
// player must be gone when the call returns, which is why there is no wait before the checks; a
// player that lived on would go on sounding behind the new panel.
TEST_F(PreviewVideo, ShowingOtherFilesOrClosingStopsThePlayingVideo)
{
    autoPlay(true, true);
    PreviewPanel::show(urls({VideoFixtures::path(Clip::grey30Mp4)}), QPointF(100, 100));
    QPointer<PreviewPanel> first = PreviewPanel::current();
    ASSERT_TRUE(waitUntil(sizeKnown, 20000));
    // Stopping is only worth testing on a video that really plays, so the test waits for the
    // playing state first.
    ASSERT_TRUE(waitUntil([] { return playback()->mediaPlayer().playbackState() == QMediaPlayer::PlayingState; }, 10000));
    QPointer<VideoPlayback> playing = playback();

    PreviewPanel::show(urls({picture(QStringLiteral("next.png"), 40, 30)}), QPointF(100, 100));
    EXPECT_FALSE(playing);
    EXPECT_NE(PreviewPanel::current(), first);
    // The old panel may be deleted already or only hidden; either is accepted as long as it is not
    // visible.
    EXPECT_FALSE(first && first->isVisible());

    PreviewPanel::show(urls({VideoFixtures::path(Clip::grey30Mp4)}), QPointF(100, 100));
    ASSERT_TRUE(waitUntil(sizeKnown, 20000));
    playing = playback();
    PreviewPanel::close();
    EXPECT_FALSE(playing);
    EXPECT_FALSE(PreviewPanel::current());
}

// Stepping away from a video while it is measured: the old measurement is dropped.
TEST_F(PreviewVideo, AMeasurementThatComesAfterAStepIsDropped)
{
    autoPlay(true, true);
    const QString still = picture(QStringLiteral("still.png"), 40, 30);
    PreviewPanel::show(urls({VideoFixtures::path(Clip::grey30Mp4), still}), QPointF(100, 100));
    // Steps straight after showing, with no wait between, so that the answer about the video comes
    // when the still picture is already the current file.
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    settle();
    // Extra time for a late answer; if it were applied, it would replace the 40 × 30 of the still
    // picture or bring up a notice about the video.
    waitFor(200);
    EXPECT_EQ(model().index(), 1);
    EXPECT_FALSE(model().player());
    EXPECT_EQ(model().pixels(), QSizeF(40, 30));
    EXPECT_FALSE(model().problem());
}

// Files that look like videos but do not play: the notice, no player, and in the caption no
// size but one that was read from the file.
TEST_F(PreviewVideo, AVideoThatDoesNotPlaySaysSoAndNamesOnlyASizeItRead)
{
    autoPlay(true, true);
    const QString empty = path(QStringLiteral("empty.mp4"));
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement, leaving it empty.
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    const QString text = path(QStringLiteral("text.mov"));
    {
        // The inner block closes the file, and so flushes the text to disk, before the panel reads
        // it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie at all\n");
    }
    const QString av1 = path(QStringLiteral("clip-av1.mp4"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::av1Mp4), av1));
    const struct {
        QString file;
        QString caption;
    } cases[] = {{empty, "empty.mp4"}, {text, "text.mov"}, {av1, "clip-av1.mp4 · 320 × 240"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        PreviewPanel::show(urls({c.file}), QPointF(100, 100));
        EXPECT_EQ(model().caption(), QFileInfo(c.file).fileName()) << "no size before one is read";
        ASSERT_TRUE(waitUntil([] { return model().problem().has_value(); }, 20000));
        EXPECT_EQ(model().problem(), PreviewModel::cannotPlay);
        EXPECT_FALSE(model().player());
        PreviewView *view = PreviewPanel::current()->view();
        EXPECT_EQ(view->shownMedia(), view->problemView());
        EXPECT_EQ(view->problemText()->text(), QStringLiteral("This video can't be played"));
        // The wait above ends with the notice, which says nothing about the measurement; settle()
        // lets that finish so that the caption is final.
        settle();
        EXPECT_EQ(model().caption(), c.caption);
        EXPECT_EQ(view->caption()->text(), c.caption);
    }
}

// The player's controls are drawn as symbols: a screen reader is told their names.
TEST_F(PreviewVideo, ThePlayersControlsHaveAccessibleNames)
{
    // Fixes the starting state, paused and with sound, on which the first three names depend.
    autoPlay(false, false);
    PreviewPanel::show(urls({VideoFixtures::path(Clip::grey30Mp4)}), QPointF(100, 100));
    ASSERT_TRUE(playback());
    ASSERT_TRUE(waitUntil([] { return playback()->ready(); }, 10000));
    PreviewPlayer *player = PreviewPanel::current()->view()->player();
    ASSERT_TRUE(player);
    // Asks Qt's accessibility interface, the same source a screen reader uses, and not the
    // widget's own property.
    auto name = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    EXPECT_EQ(name(player->playButton()), QStringLiteral("Play"));
    EXPECT_EQ(name(player->muteButton()), QStringLiteral("Mute"));
    EXPECT_EQ(name(player->scrubber()), QStringLiteral("Position"));
    // The names tell what a press would do, not the present state: a playing video offers "Pause"
    // and a muted one "Sound on". They are read right after the change, so they have to follow it
    // without a turn of the event loop.
    playback()->setSpeed(1);
    playback()->setMuted(true);
    EXPECT_EQ(name(player->playButton()), QStringLiteral("Pause"));
    EXPECT_EQ(name(player->muteButton()), QStringLiteral("Sound on"));
}

// The video's poster, made in the video helper (or taken from the head start the request that
// opened the panel gave it), shows where the frames go until the player paints its first: here
// a player that never does.
TEST_F(PreviewVideo, ThePosterShowsUntilThePlayersFirstFrame)
{
    autoPlay(false, false);
    // The plain base class stands in for a player that paints no frame, so whatever appears in the
    // frame area must be the poster. The returned factory can be ignored because SetUp has already
    // kept the one to restore.
    VideoPlayback::setFactory([](const VideoSource &source, bool wantsPlay, bool muted) {
        return std::make_shared<VideoPlayback>(source, wantsPlay, muted);
    });
    for (const bool headStart : {false, true}) {
        SCOPED_TRACE(headStart ? "with a head start" : "without");
        const QString video = VideoFixtures::path(Clip::grey30Mp4);
        if (headStart) {
            ASSERT_TRUE(VideoPrefetch::start(video));
        }
        PreviewPanel::show(urls({video}), QPointF(100, 100));
        ASSERT_TRUE(PreviewPanel::current());
        ASSERT_TRUE(waitUntil([] { return !model().image().isNull(); }, 20000)) << "the poster comes";
        // take() hands out a head start once. Coming back empty shows that the panel has already
        // claimed it in the second round, and that none was left lying about in the first.
        EXPECT_FALSE(VideoPrefetch::take(video)) << "a head start is the panel's";
        settle();
        PreviewPlayer *player = PreviewPanel::current()->view()->player();
        ASSERT_EQ(PreviewPanel::current()->view()->shownMedia(), static_cast<QWidget *>(player));
        const QRect frames = player->surface()->geometry();
        // Grabs 20 × 20 points around the middle of the frame area, away from its edges and the
        // controls, so that only the picture's grey is measured.
        const QImage shown = player->grab(QRect(frames.center() - QPoint(10, 10), QSize(20, 20))).toImage();
        EXPECT_EQ(VideoFixtures::frameNumber(shown), 0) << "the first frame's grey, from the poster";
        // Saved only in the round with the head start, since both rounds would write to the same
        // file name.
        if (const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS"); !folder.isEmpty() && headStart)
            PreviewPanel::current()->grab().save(folder + QStringLiteral("/preview-video-poster.png"));
        // The next round has to begin without a panel or pending work from this one, or a poster
        // could come from the earlier request.
        PreviewPanel::close();
        settle();
    }
}
