// Which frame a real player shows on a real X server after steps, pauses and scrubs, read from
// the grey code each frame of the clips carries (never from the playback's own time).
#include "StageOnScreen.h"

#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/VideoControls.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

using VideoFixtures::Clip;

namespace {

class VideoFramesUnderX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
    }
};

// The frame the screen shows once it has stayed the same for a moment.
int settledFrame(const StageOnScreen &shown, int count = 60)
{
    int last = -2;
    for (int i = 0; i < 40; ++i) {
        waitFor(50);
        const int now = shown.frameNumberOnScreen(count);
        if (now == last && now >= 0)
            return now;
        last = now;
    }
    return last;
}

// Frame grab of the playback's current time, as Edit This Frame asks for it.
std::optional<QImage> editedFrame(VideoPlayback &playback)
{
    std::optional<QImage> edited;
    bool answered = false;
    const std::optional<QUrl> asset = playback.currentAsset();
    if (!asset)
        return std::nullopt;
    playback.grabFrame(*asset, playback.time(), [&](std::optional<QImage> image, double) {
        edited = std::move(image);
        answered = true;
    });
    waitUntil([&] { return answered; }, 10000);
    return edited;
}

QPoint knobCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

// Thirty steps 33 ms apart, as a held arrow key repeats: the picture runs along and stops on
// frame 30 soon after the last press; single steps after it still land.
TEST_F(VideoFramesUnderX11, AHeldStepKeyRunsAlongAndStopsOnTheFrameCounted)
{
    // The HD clip's seeks each decode up to a second of frames: steps that do not wait for
    // one another pile up there.
    for (const Clip clip : {Clip::grey30HdMp4, Clip::grey30Mp4, Clip::grey30Webm}) {
        SCOPED_TRACE(int(clip));
        auto playback = readyMediaPlayback(videoSourceOf(VideoFixtures::path(clip)));
        StageOnScreen shown(playback);
        ASSERT_EQ(settledFrame(shown), 0);

        QSet<int> seen;
        QElapsedTimer clock;
        clock.start();
        for (int press = 1; press <= 30; ++press) {
            playback->step(1);
            const qint64 next = press * 33;
            while (clock.elapsed() < next) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                seen.insert(shown.frameNumberOnScreen());
            }
        }
        QElapsedTimer sinceLast;
        sinceLast.start();
        const bool arrived = waitUntil([&] { return shown.frameNumberOnScreen() == 30; }, 5000);
        const qint64 after = sinceLast.elapsed();
        ASSERT_TRUE(arrived) << "the screen shows frame " << shown.frameNumberOnScreen();
        EXPECT_LE(after, 500) << "frame 30 came " << after << " ms after the last press";
        seen.remove(-1);
        seen.remove(0);
        seen.remove(30);
        EXPECT_GE(seen.size(), 5) << "frames shown on the way: " << seen.size();
        EXPECT_EQ(settledFrame(shown), 30);

        for (const int wanted : {31, 32, 33}) {
            playback->step(1);
            EXPECT_TRUE(waitUntil([&] { return shown.frameNumberOnScreen() == wanted; }, 2000))
                << "a single step to " << wanted << " shows " << shown.frameNumberOnScreen();
        }
    }
}

// Paused at several moments, the screen, Edit This Frame and the next step agree.
TEST_F(VideoFramesUnderX11, AfterAPauseTheFrameOnScreenIsTheOneTakenAndStepped)
{
    for (const Clip clip : {Clip::grey30Mp4, Clip::grey30Webm}) {
        SCOPED_TRACE(int(clip));
        auto playback = readyMediaPlayback(videoSourceOf(VideoFixtures::path(clip)));
        StageOnScreen shown(playback);
        ASSERT_EQ(settledFrame(shown), 0);
        for (const int playFor : {230, 410, 170, 350, 290, 130}) {
            SCOPED_TRACE(playFor);
            playback->setSpeed(1);
            waitFor(playFor);
            playback->setSpeed(0);
            const int onScreen = settledFrame(shown);
            ASSERT_GE(onScreen, 0);
            ASSERT_LT(onScreen, 58);
            const std::optional<QImage> edited = editedFrame(*playback);
            ASSERT_TRUE(edited);
            EXPECT_EQ(VideoFixtures::frameNumber(*edited), onScreen) << "Edit This Frame takes the frame on screen";
            playback->step(1);
            EXPECT_TRUE(waitUntil([&] { return shown.frameNumberOnScreen() == onScreen + 1; }, 2000))
                << "the first step after the pause shows " << shown.frameNumberOnScreen() << " after " << onScreen;
            // From a little way in again, so the next pause lands somewhere else.
            playback->seekExactly(0);
            ASSERT_EQ(settledFrame(shown), 0);
        }
    }
}

// The scrubber dragged past its end and let go shows the last frame, paused or playing.
TEST_F(VideoFramesUnderX11, TheScrubberLetGoPastTheEndShowsTheLastFrame)
{
    const struct {
        Clip clip;
        bool playing;
        int lastFrame;
    } cases[] = {{Clip::grey30Mp4, false, 59}, {Clip::grey30Webm, false, 59}, {Clip::minuteMp4, true, 299}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.clip) << (c.playing ? " playing" : " paused"));
        auto playback = readyMediaPlayback(videoSourceOf(VideoFixtures::path(c.clip)));
        StageOnScreen shown(playback);
        ASSERT_TRUE(waitUntil([&] { return !shown.frameOnScreen().isNull(); }, 5000));
        if (c.playing) {
            playback->setSpeed(1);
            ASSERT_TRUE(waitUntil([&] { return playback->time() > 0.2; }, 5000));
        }
        QSlider *scrubber = shown.stage->controls()->scrubber();
        const QPoint knob = knobCentre(scrubber);
        QTest::mousePress(scrubber, Qt::LeftButton, {}, knob);
        QTest::mouseMove(scrubber, QPoint(scrubber->width() / 2, knob.y()));
        QTest::mouseMove(scrubber, QPoint(scrubber->width() + 80, knob.y()));
        QTest::mouseRelease(scrubber, Qt::LeftButton, {}, QPoint(scrubber->width() + 80, knob.y()));
        const double want = VideoFixtures::greyOfFrame(c.lastFrame);
        EXPECT_TRUE(waitUntil([&] { return std::abs(VideoFixtures::meanGrey(shown.frameOnScreen()) - want) < 3; }, 10000))
            << "the screen shows grey " << VideoFixtures::meanGrey(shown.frameOnScreen()) << ", the last frame's is " << want;
        waitFor(300);
        EXPECT_NEAR(VideoFixtures::meanGrey(shown.frameOnScreen()), want, 3) << "and stays on it";
        EXPECT_EQ(shown.stage->controls()->timeLabel()->text(), shown.stage->controls()->lengthLabel()->text());
    }
}

// A clip of one frame shorter than the scrubber's least range: the knob rests at either end of
// the groove, never part way along it.
TEST_F(VideoFramesUnderX11, AOneFrameClipsKnobRestsAtAnEnd)
{
    auto playback = readyMediaPlayback(videoSourceOf(VideoFixtures::path(Clip::oneFrameMp4)));
    StageOnScreen shown(playback);
    ASSERT_TRUE(waitUntil([&] { return !shown.frameOnScreen().isNull(); }, 5000));
    QSlider *scrubber = shown.stage->controls()->scrubber();
    auto atAnEnd = [&] { return scrubber->value() == scrubber->minimum() || scrubber->value() == scrubber->maximum(); };
    waitFor(500);
    EXPECT_TRUE(atAnEnd()) << "resting at " << scrubber->value() << " of " << scrubber->maximum();
    playback->setSpeed(1);
    waitFor(800);
    EXPECT_TRUE(atAnEnd()) << "played, at " << scrubber->value() << " of " << scrubber->maximum();
    EXPECT_EQ(playback->speed(), 0) << "the clip has ended";
    EXPECT_EQ(shown.frameNumberOnScreen(), 0);
}
