// The real player on clips ffmpeg makes: frames told by their grey, steps, speeds and scans,
// the ends of the video, sound without a sound device, rotation and exact frame grabs.
#include "files/PhotosLibrary.h"
#include "files/PictureFile.h"
#include "objects/PhotoRef.h"
#include "platform/beep/SystemBeep.h"
#include "platform/media/PlayerDecoderThreads.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/MediaPlayback.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <thread>

using VideoFixtures::Clip;

namespace {

// A playback of a clip with the newest frame its sink has shown.
struct Played {
    std::shared_ptr<MediaPlayback> playback;
    // The pointers are shared because play's sink callback holds its own copies of them: the
    // Played it returns can be copied or moved and still see each new frame.
    std::shared_ptr<QImage> shown = std::make_shared<QImage>();
    // The position the player had when that frame came.
    std::shared_ptr<qint64> shownAt = std::make_shared<qint64>(-1);

    int frame() const { return VideoFixtures::frameNumber(*shown); }
};

// Opens the clip as the viewer would. A failed open is recorded as a test failure that does not
// end the test, and the caller goes on with an empty source.
VideoSource sourceOf(Clip clip)
{
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(VideoFixtures::path(clip)));
    EXPECT_TRUE(opened) << opened.error().message.toStdString();
    return opened ? *opened->video : VideoSource{};
}

// Makes a playback with its sound on and hooks its sink, so that `shown` and `shownAt` follow each
// valid frame. The hook goes in before any waiting, since a paused player shows its first frame
// while it loads.
Played play(const VideoSource &source, bool wantsPlay = false, bool waitForReady = true)
{
    Played played;
    played.playback = std::make_shared<MediaPlayback>(source, wantsPlay, false);
    // The callback captures this raw pointer, not the shared one: a shared one held by a
    // connection on the playback's own sink could keep the playback alive. The playback is also
    // the connection's context, so the callback cannot run after it is gone.
    MediaPlayback *playback = played.playback.get();
    QObject::connect(playback->player(), &QVideoSink::videoFrameChanged, playback,
                     [shown = played.shown, at = played.shownAt, playback](const QVideoFrame &frame) {
                         // An invalid frame carries no picture, so the last real one stays in
                         // `shown`.
                         if (!frame.isValid())
                             return;
                         *shown = frame.toImage();
                         *at = playback->mediaPlayer().position();
                     });
    // Ready and key frames are waited for apart, as two separate conditions, each for at most ten
    // seconds. Tests about what happens before the media loads pass false and get the playback at
    // once.
    if (waitForReady) {
        EXPECT_TRUE(waitUntil([playback] { return playback->ready(); }, 10000));
        EXPECT_TRUE(waitUntil([playback] { return playback->keyFrames().has_value(); }, 10000));
    }
    return played;
}

Played play(Clip clip, bool wantsPlay = false, bool waitForReady = true)
{
    return play(sourceOf(clip), wantsPlay, waitForReady);
}

// Frames reach the sink some time after a seek or step returns, so the number is polled for up to
// `ms` milliseconds rather than read once.
bool showsFrame(const Played &played, int frame, int ms = 5000)
{
    return waitUntil([&] { return played.frame() == frame; }, ms);
}

} // namespace

TEST(MediaPlayback, StepsLandOnTheFrameTheyName)
{
    for (const Clip clip : {Clip::grey30Mp4, Clip::grey30Webm}) {
        SCOPED_TRACE(VideoFixtures::path(clip).toStdString());
        Played played = play(clip);
        MediaPlayback &playback = *played.playback;
        EXPECT_TRUE(showsFrame(played, 0)) << "paused, the first frame shows: " << played.frame();

        // At 30 frames a second, 0.5 s is the start of frame 15.
        playback.seekExactly(0.5);
        EXPECT_TRUE(showsFrame(played, 15)) << played.frame();
        playback.step(1);
        // `time` takes the exact start of frame 16, 533.33 ms, at once, while the player only
        // knows whole milliseconds and gets 534.
        EXPECT_EQ(playback.time(), 16.0 / 30);
        EXPECT_EQ(playback.mediaPlayer().position(), 534) << "rounded up: 533 ms still shows frame 15";
        EXPECT_TRUE(showsFrame(played, 16)) << played.frame();
        // Leaves time for the player's position to be read back. 534 ms is 16.02 frames, which
        // must still round to 16, or the next step would count from the wrong frame.
        waitFor(250);
        EXPECT_EQ(std::lround(playback.time() * 30), 16) << "ticks keep the frame";
        playback.step(-2);
        EXPECT_TRUE(showsFrame(played, 14)) << played.frame();

        // Made anew for each clip, so the counts below start from zero; they add up across both
        // ends, 1 and then 2.
        ScopedBeepCounter beeps;
        // Frame 59 is the last one. A step past it must beep and leave the time as it was, and so
        // must a step back from 0.
        playback.seekExactly(59.0 / 30);
        EXPECT_TRUE(showsFrame(played, 59)) << played.frame();
        playback.step(1);
        EXPECT_EQ(beeps.count(), 1);
        EXPECT_EQ(playback.time(), 59.0 / 30);
        playback.seekExactly(0);
        EXPECT_TRUE(showsFrame(played, 0)) << played.frame();
        playback.step(-1);
        EXPECT_EQ(beeps.count(), 2);
        EXPECT_EQ(playback.time(), 0);
    }
}

// FFmpeg's decoders otherwise take a thread a core, each holding frames of its own.
TEST(MediaPlayback, TheDecoderGetsTheThreadsItsStreamNeeds)
{
    // The list of tuned decoders outlives a single playback, so earlier tests may have added to
    // it. Only growth past this size shows that this clip's decoder was tuned, and its entry is
    // then the last.
    const qsizetype before = PlayerDecoderThreads::tuned().size();
    Played played = play(Clip::grey30HdMp4, true);
    ASSERT_TRUE(waitUntil([&] { return PlayerDecoderThreads::tuned().size() > before; }, 10000));
    const PlayerDecoderThreads::Tuned tuned = PlayerDecoderThreads::tuned().back();
    EXPECT_EQ(tuned.decoder, QStringLiteral("avdec_h264"));
    EXPECT_EQ(tuned.frame, QSize(1920, 1080));
    EXPECT_DOUBLE_EQ(tuned.fps, 30);
    // The expected count is worked out from this machine's cores with the same function, so the
    // test does not depend on where it runs.
    EXPECT_EQ(tuned.threads, PlayerDecoderThreads::threadsFor({1920, 1080}, 30, int(std::thread::hardware_concurrency())));
    EXPECT_TRUE(waitUntil([&] { return played.frame() > 5; }, 10000)) << "it plays: " << played.frame();
}

TEST(MediaPlayback, APlayAskedForBeforeTheMediaLoadsStartsAtNormalSpeed)
{
    // Not waiting matters here: the event loop has had no chance to load the media, so the
    // playback is surely not ready yet.
    Played played = play(Clip::grey30Mp4, false, false);
    MediaPlayback &playback = *played.playback;
    ASSERT_FALSE(playback.ready());
    // Before the media is ready only the wish to play is kept. The 3 is dropped, which is why the
    // speed is 0 now and 1 once loaded.
    playback.setSpeed(3);
    EXPECT_EQ(playback.speed(), 0);
    EXPECT_TRUE(playback.wantsPlay());
    ASSERT_TRUE(waitUntil([&] { return playback.ready(); }, 10000));
    EXPECT_EQ(playback.speed(), 1);
    EXPECT_EQ(playback.mediaPlayer().playbackRate(), 1);
    EXPECT_TRUE(waitUntil([&] { return playback.time() > 0.2; }, 5000)) << "it plays";
}

TEST(MediaPlayback, FasterThanFiveScansWithThePlayerPaused)
{
    Played played = play(Clip::grey30Mp4);
    MediaPlayback &playback = *played.playback;
    // Five is the highest speed the player itself runs at: its rate is set to 5 and it keeps
    // playing.
    playback.setSpeed(5);
    EXPECT_EQ(playback.mediaPlayer().playbackRate(), 5);
    EXPECT_EQ(playback.mediaPlayer().playbackState(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(playback.isScanning());
    // The next step up from 5 is 10. From there on the playback moves the position itself, so the
    // player has to be paused while `speed` still says 10.
    playback.changeSpeed(1);
    EXPECT_EQ(playback.speed(), 10);
    EXPECT_EQ(playback.mediaPlayer().playbackState(), QMediaPlayer::PausedState);
    EXPECT_TRUE(playback.isScanning());
    playback.setSpeed(0);
    EXPECT_FALSE(playback.isScanning());
}

TEST(MediaPlayback, ScansStopExactlyAtEitherEnd)
{
    Played played = play(Clip::minuteMp4);
    MediaPlayback &playback = *played.playback;
    const double duration = playback.source().duration;
    // The checks below count on ten-second strides through about a minute, so a clip of another
    // length would make them meaningless.
    ASSERT_NEAR(duration, 60, 0.1);

    QList<double> times;
    QObject::connect(&playback, &VideoPlayback::timeChanged, &playback, [&] { times.append(playback.time()); });
    // At 100 the times run 10, 20, 30 and so on until a stride would pass the end, where the time
    // is held at the duration and the speed drops to 0.
    playback.setSpeed(100);
    ASSERT_TRUE(waitUntil([&] { return playback.speed() == 0; }, 5000));
    EXPECT_EQ(playback.time(), duration);
    ASSERT_GE(times.size(), 5);
    // The last entry is left out because it is the duration itself, which may differ from 60 by up
    // to 0.1.
    for (int i = 0; i + 1 < times.size(); ++i)
        EXPECT_NEAR(times[i], 10.0 * (i + 1), 1e-9) << "ten seconds a tick; ticks leave time alone";
    waitFor(300);
    EXPECT_EQ(playback.time(), duration) << "no tick takes the paused position back";

    // Speed 0 is again the sign that the scan is over. The player's own position is checked as
    // well as `time`, since the two are kept separately.
    playback.seekExactly(3);
    playback.setSpeed(-20);
    EXPECT_TRUE(playback.isScanning());
    ASSERT_TRUE(waitUntil([&] { return playback.speed() == 0; }, 5000));
    EXPECT_EQ(playback.time(), 0) << "a backward scan lands on 0";
    EXPECT_EQ(playback.mediaPlayer().position(), 0);

    // 0.05 s is not quite 0 but counts as the start, so a backward speed is refused and no scan
    // begins.
    playback.seekExactly(0.05);
    playback.setSpeed(-1);
    EXPECT_EQ(playback.speed(), 0) << "no backwards from the start";
    EXPECT_FALSE(playback.isScanning());
}

TEST(MediaPlayback, TheEndKeepsTheLastFrameAndPlayRestarts)
{
    Played played = play(Clip::grey30Mp4);
    MediaPlayback &playback = *played.playback;
    // The clip lasts about two seconds, so starting at 1.7 reaches the end after some 0.3 s of
    // play.
    playback.seekExactly(1.7);
    playback.setSpeed(1);
    ASSERT_TRUE(waitUntil([&] { return playback.speed() == 0; }, 5000));
    EXPECT_EQ(playback.time(), playback.source().duration);
    // A player that has stopped reports position 0. The wait lets such a report arrive, and `time`
    // must still be the duration afterwards.
    waitFor(300);
    EXPECT_EQ(playback.time(), playback.source().duration) << "the stopped player's 0 is not read back";
    EXPECT_EQ(played.frame(), 59);

    playback.setSpeed(1);
    EXPECT_EQ(playback.speed(), 1);
    // A time between 0 and 1 shows that play began again from the start: going on from the end
    // would give about 2.
    EXPECT_TRUE(waitUntil([&] { return playback.time() > 0 && playback.time() < 1; }, 3000)) << playback.time();
    // Frames 0 to 29 are the first second, so the picture has to restart along with the time.
    EXPECT_TRUE(waitUntil([&] { return played.frame() >= 0 && played.frame() < 30; }, 3000));

    // Forwards at the very end restarts too, at the speed asked.
    playback.setSpeed(0);
    // 0.04 s before the end is little more than one frame at 30 a second and already counts as the
    // end, so asking for 2 jumps to the start before playing.
    playback.seekExactly(playback.source().duration - 0.04);
    playback.setSpeed(2);
    EXPECT_EQ(playback.speed(), 2);
    EXPECT_LT(playback.time(), 0.5);
}

// The time read at the pause and the frame on screen may be one apart for a moment; both are
// checked, first with that slack and then exactly.
TEST(MediaPlayback, APauseLeavesTimeOnTheFrameShown)
{
    Played played = play(Clip::grey30Mp4, true);
    MediaPlayback &playback = *played.playback;
    ASSERT_TRUE(waitUntil([&] { return playback.time() > 0.6; }, 5000));
    playback.setSpeed(0);
    const double paused = playback.time();
    EXPECT_NEAR(std::lround(paused * 30), played.frame(), 1) << "at once, the frame on screen or the one before it";
    // The player presents one more frame as it pauses: once that has come, `time` is its own.
    waitFor(300);
    EXPECT_EQ(std::lround(playback.time() * 30), played.frame());
    // Once the late frame has been taken in, nothing may move the time again, so it is compared
    // for exact equality after another wait.
    const double settled = playback.time();
    waitFor(300);
    EXPECT_EQ(playback.time(), settled) << "and stays there";
}

TEST(MediaPlayback, SoundPlaysAndMutesWithoutASoundDevice)
{
    Played played = play(Clip::soundMp4);
    MediaPlayback &playback = *played.playback;
    QList<bool> reported;
    playback.onMuteChange = [&](bool muted) { reported.append(muted); };
    QSignalSpy changed(&playback, &VideoPlayback::mutedChanged);
    // Setting the same value twice tells the two reports apart: the callback runs for each
    // assignment, the signal only when the value changes.
    playback.setMuted(true);
    playback.setMuted(true);
    EXPECT_EQ(reported, (QList<bool>{true, true}));
    EXPECT_EQ(changed.count(), 1);
    playback.setSpeed(1);
    // Time getting past 0.3 s shows that a missing sound output neither holds up the clock nor
    // counts as a failure.
    EXPECT_TRUE(waitUntil([&] { return playback.time() > 0.3; }, 5000));
    EXPECT_FALSE(playback.failed());
}

TEST(MediaPlayback, ARotatedClipPlaysUpright)
{
    Played played = play(Clip::rotatedMp4);
    ASSERT_TRUE(showsFrame(played, 0));
    // The same frame decoded by ffmpeg serves as the reference for both size and content. A turn
    // by a quarter too many or too few would swap the width and height.
    const std::optional<QImage> expected = VideoFixtures::ffmpegFrame(VideoFixtures::path(Clip::rotatedMp4), 0);
    ASSERT_TRUE(expected);
    EXPECT_EQ(played.shown->size(), expected->size()) << "the frame is already turned; turning it again is wrong";
    EXPECT_TRUE(TestImages::imagesNear(*played.shown, *expected, 40));
}

// B-frames are decoded in another order than they are shown, so a player that mixes up the two
// orders lands on a neighbour. Both ways to a frame, a grab and a step, are compared with ffmpeg's
// picture of it.
TEST(MediaPlayback, GrabsAndStepsMatchFfmpegOnBFrames)
{
    Played played = play(Clip::bframes25Mp4);
    MediaPlayback &playback = *played.playback;
    const QString file = VideoFixtures::path(Clip::bframes25Mp4);
    for (const int k : {7, 24, 25, 38}) {
        SCOPED_TRACE(k);
        // At 25 frames a second a frame lasts 0.04 s: 24 starts at 0.96 s and 25 at 1 s, on either
        // side of a whole second.
        const double seconds = k * 0.04;
        const std::optional<QImage> expected = VideoFixtures::ffmpegFrame(file, seconds);
        ASSERT_TRUE(expected);
        std::optional<QImage> grabbed;
        bool answered = false;
        playback.grabFrame(*playback.currentAsset(), seconds, [&](std::optional<QImage> image, double at) {
            grabbed = std::move(image);
            // The callback must hand back the very time it was asked for, compared exactly. Any
            // other value leaves `answered` false and the wait below runs out.
            answered = at == seconds;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; }, 5000));
        ASSERT_TRUE(grabbed);
        EXPECT_NEAR(VideoFixtures::meanGrey(*grabbed), VideoFixtures::meanGrey(*expected), 1.0);

        // Starts one frame early so that frame `k` is reached by a step, not by a seek.
        playback.seekExactly(seconds - 0.04);
        ASSERT_TRUE(showsFrame(played, k - 1)) << played.frame();
        playback.step(1);
        ASSERT_TRUE(showsFrame(played, k)) << played.frame();
        EXPECT_NEAR(VideoFixtures::meanGrey(*played.shown), VideoFixtures::meanGrey(*expected), 1.0);
    }
}

TEST(MediaPlayback, AfterStopNothingActs)
{
    Played played = play(Clip::grey30Mp4, false, false);
    MediaPlayback &playback = *played.playback;
    // Stopping comes before the event loop has run, so the media can only finish loading after the
    // stop.
    playback.stop();
    waitFor(500);
    EXPECT_FALSE(playback.ready()) << "the media loaded after the stop is not attached";
    EXPECT_FALSE(playback.failed());
    playback.setSpeed(0);
    EXPECT_EQ(playback.speed(), 0);

    Played grabbing = play(Clip::grey30Mp4);
    bool answered = false;
    // The grab is asked for and the playback stopped without a wait between them, so the answer is
    // still pending; stopping has to drop it for good.
    grabbing.playback->grabFrame(*grabbing.playback->currentAsset(), 0.5, [&](std::optional<QImage>, double) { answered = true; });
    grabbing.playback->stop();
    waitFor(500);
    EXPECT_FALSE(answered);
}

TEST(MediaPlayback, AFileGoneBeforeItLoadsFails)
{
    const QString copy = TestImages::freshFolder(QStringLiteral("gone")) + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Mp4), copy));
    // The file is opened while it exists and removed afterwards, so the source is valid and the
    // failure has to come from the playback.
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(copy));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(QFile::remove(copy));
    MediaPlayback playback(*opened->video, true, false);
    EXPECT_TRUE(waitUntil([&] { return playback.failed(); }, 10000));
    EXPECT_FALSE(playback.ready());
}

// A video of the photo library plays from the library's own file, at the rate measured once
// it is attached (its source, made without opening the file, says 30).
TEST(MediaPlayback, AVideoOfThePhotoLibraryPlaysFromItsFileAtItsOwnRate)
{
    PhotoLibrary library(TestImages::freshFolder(QStringLiteral("playLibrary")) + QStringLiteral("/Kolvane Library.photoslibrary"));
    PhotoLibrary::setShared(&library);
    // A failed ASSERT returns from the test at once, so the shared pointer is cleared by a
    // destructor. `reset` is declared after `library` and so destroyed before it, which means the
    // pointer never outlives the library.
    struct Reset {
        ~Reset() { PhotoLibrary::setShared(nullptr); }
    } reset;
    QFile clip(VideoFixtures::path(Clip::bframes25Mp4));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    PhotoCreationOptions options;
    options.name = QStringLiteral("Clip.mp4");
    const Result<QString> id = library.createAsset(clip.readAll(), options);
    ASSERT_TRUE(id.has_value()) << id.error().message.toStdString();

    const Result<PictureFile> opened = PictureFile::open(PhotoRef{*id, QStringLiteral("all")}.url());
    ASSERT_TRUE(opened.has_value() && opened->video) << (opened ? "no video" : opened.error().message.toStdString());
    EXPECT_EQ(opened->video->fps, 30.0);
    Played played = play(*opened->video);
    MediaPlayback &playback = *played.playback;
    ASSERT_TRUE(playback.ready());
    EXPECT_EQ(playback.mediaPlayer().source(), QUrl::fromLocalFile(PhotosLibrary::videoFile(*id).value_or(QString())));
    // The rate has to be known before any seek or step: 0.4 s is frame 10 at 25 a second, but
    // would be frame 12 at the assumed 30.
    ASSERT_TRUE(waitUntil([&] { return playback.fps() == 25.0; }, 10000)) << playback.fps();

    EXPECT_TRUE(showsFrame(played, 0)) << played.frame();
    playback.seekExactly(0.4);
    EXPECT_TRUE(showsFrame(played, 10)) << played.frame();
    playback.step(1);
    // One step from frame 10 is one frame of 1/25 s, which gives 0.44 s.
    EXPECT_DOUBLE_EQ(playback.time(), 11.0 / 25);
    EXPECT_TRUE(showsFrame(played, 11)) << played.frame();
    playback.setSpeed(1);
    EXPECT_TRUE(waitUntil([&] { return playback.time() > 0.8; }, 5000)) << "it plays";

    // An id the library does not hold, or one that leads outside it, plays nothing.
    for (const QString &other : {QStringLiteral("asset/00000000-0000-4000-8000-000000000000"), QStringLiteral("asset/../../x")}) {
        SCOPED_TRACE(other.toStdString());
        VideoSource source = *opened->video;
        source.url = PhotoRef{other, QStringLiteral("all")}.url();
        // The failure is checked right after construction with no waiting, so an id that cannot be
        // resolved is refused before any media is loaded.
        MediaPlayback refused(source, true, false);
        EXPECT_TRUE(refused.failed());
        EXPECT_FALSE(refused.ready());
    }
}
