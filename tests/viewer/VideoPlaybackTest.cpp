/*
 * Checks the rules every playback shares, whatever player is behind it: which speed a change leads
 * to, how speeds are labelled, what is held back until the player is ready, and who is told about
 * muting. A small subclass stands in for the player; the base class decides what to ask, and the
 * subclass writes it down and obeys at once. The last tests cover the playback made when there is
 * no player, and the factory that replaces it.
 */
#include "ViewerFixture.h"

#include "viewer/VideoPlayback.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace ViewerFixture;

namespace {

// A playback whose player is ready at once and does what it is asked, recording it.
class ReadyPlayback : public VideoPlayback {
public:
    using VideoPlayback::VideoPlayback;
    // Opens up the base's protected setter, so each test chooses when the player counts as ready.
    void becomeReady() { setReady(true); }
    // Sets the speed behind the base's back, so `asked` holds only what the call under test led
    // to.
    void playAt(int speed) { setSpeedValue(speed); }

    QList<int> asked;
    QList<bool> muting;

protected:
    // The base calls this with the speed it has settled on. Writing the speed back is part of the
    // job: without it `speed()` would stay as it was and the walk along the ladder could not
    // advance.
    void applySpeed(int n) override
    {
        asked.append(n);
        setSpeedValue(n);
    }
    void applyMuted(bool muted) override { muting.append(muted); }
};

VideoSource source()
{
    return VideoSource{QUrl::fromLocalFile(QStringLiteral("/videos/clip.mp4")), QSizeF(640, 360), 12.5, 30};
}

} // namespace

TEST(VideoPlayback, ChangeSpeedWalksTheLadder)
{
    struct Case {
        int from;
        int delta;
        int asked;
    };
    // A speed of 0 and one off the ladder, such as 7 or -7, both count from 1: one up is 2, one
    // down is -1. No step lands on 0, so 2 less two steps goes by way of 1 to -1. Large changes
    // stop at 100 or -100, and even the extreme int values must not overflow on the way. At an
    // end, the same speed is asked for again.
    const QList<Case> cases{
        {0, 1, 2},       {0, -1, -1},     {1, 1, 2},      {1, -1, -1},   {-1, 1, 1},    {5, 1, 10},
        {10, -1, 5},     {100, 1, 100},   {-100, -1, -100}, {50, 1, 100}, {7, 1, 2},     {7, -1, -1},
        {-7, 1, 2},      {2, -2, -1},     {1, 100, 100},  {1, -100, -100}, {0, std::numeric_limits<int>::max(), 100},
        {0, std::numeric_limits<int>::min(), -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.delta);
        ReadyPlayback playback(source(), false, false);
        playback.becomeReady();
        playback.playAt(c.from);
        playback.changeSpeed(c.delta);
        EXPECT_EQ(playback.asked, QList<int>{c.asked});
    }
}

TEST(VideoPlayback, TheLadderHasEighteenUsableSteps)
{
    EXPECT_EQ(VideoPlayback::speedLadder.size(), 19u);
    ReadyPlayback playback(source(), false, false);
    playback.becomeReady();
    playback.playAt(-100);
    QList<int> walked{playback.speed()};
    // Twenty rounds are more than the walk needs. It ends when a step leaves the speed unchanged,
    // at 100, and the bound only stops an endless loop.
    for (int i = 0; i < 20; ++i) {
        playback.changeSpeed(1);
        if (playback.speed() == walked.last())
            break;
        walked.append(playback.speed());
    }
    EXPECT_EQ(walked, (QList<int>{-100, -50, -20, -10, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 10, 20, 50, 100}));
}

TEST(VideoPlayback, SpeedLabels)
{
    struct Case {
        int speed;
        const char *label;
    };
    // Normal speed and pause have no label, but a backward speed of 1 has one. The lowest int is
    // there because its magnitude, 2147483648, does not fit an int, so its sign has to be dropped
    // in a wider type.
    const QList<Case> cases{{0, ""}, {1, ""}, {2, "▶▶ 2×"}, {5, "▶▶ 5×"}, {100, "▶▶ 100×"},
                            {-1, "◀◀ 1×"}, {-100, "◀◀ 100×"}, {std::numeric_limits<int>::min(), "◀◀ 2147483648×"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        ReadyPlayback playback(source(), false, false);
        playback.playAt(c.speed);
        EXPECT_EQ(playback.speedLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(playback.isPlaying(), c.speed != 0);
    }
}

TEST(VideoPlayback, EveryMutingAssignmentReachesThePlayerAndTheWindow)
{
    // Starts out muted, so the first assignment changes nothing and the third repeats the second.
    // All three reach the player and the callback, while the signal fires just once, for the
    // change from true to false.
    ReadyPlayback playback(source(), false, true);
    QList<bool> told;
    playback.onMuteChange = [&](bool muted) { told.append(muted); };
    QSignalSpy changed(&playback, &VideoPlayback::mutedChanged);
    playback.setMuted(true);
    playback.setMuted(false);
    playback.setMuted(false);
    EXPECT_EQ(told, (QList<bool>{true, false, false}));
    EXPECT_EQ(playback.muting, (QList<bool>{true, false, false}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(playback.muted());
}

TEST(VideoPlayback, BeforeItIsReadyPlayingIsOnlyWanted)
{
    ReadyPlayback playback(source(), false, false);
    // Nothing is asked of the player yet, and the 3 is not kept as the speed; only `wantsPlay`
    // records it. Changing the speed by a step is held back in the same way.
    playback.setSpeed(3);
    EXPECT_TRUE(playback.wantsPlay());
    EXPECT_TRUE(playback.asked.isEmpty());
    EXPECT_EQ(playback.speed(), 0);
    playback.changeSpeed(1);
    EXPECT_TRUE(playback.asked.isEmpty());
    // A pause needs no item.
    playback.setSpeed(0);
    EXPECT_EQ(playback.asked, QList<int>{0});
    // Becoming ready asks for nothing by itself here, as the final list shows: just the earlier
    // pause and the 3 set afterwards.
    playback.becomeReady();
    playback.setSpeed(3);
    EXPECT_EQ(playback.asked, (QList<int>{0, 3}));
}

// Without a player a playback never becomes ready, and a grab gives no frame.
TEST(VideoPlayback, WithoutAPlayerNothingPlays)
{
    // No factory is set at this point, so this is the plain playback. It keeps its source and the
    // wish to play, but speeds and steps have no effect.
    const auto playback = VideoPlayback::make(source(), true, false);
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->source(), source());
    EXPECT_TRUE(playback->wantsPlay());
    EXPECT_FALSE(playback->ready());
    EXPECT_FALSE(playback->currentAsset());
    playback->setSpeed(1);
    playback->step(1);
    EXPECT_EQ(playback->speed(), 0);
    EXPECT_EQ(playback->time(), 0);
    bool called = false;
    // The callback has to come even when there is no frame to give, with the time it was asked
    // for, or the caller would wait for ever. It may come later, hence the wait.
    playback->grabFrame(source().url, 2.5, [&](std::optional<QImage> image, double seconds) {
        called = true;
        EXPECT_FALSE(image);
        EXPECT_EQ(seconds, 2.5);
    });
    EXPECT_TRUE(waitUntil([&] { return called; }));
    playback->stop();
}

TEST(VideoPlayback, TheFactoryMakesTheWindowsPlaybacks)
{
    int made = 0;
    // The factory captures `made` by reference, so the previous one must be put back before this
    // test returns.
    const auto previous = VideoPlayback::setFactory([&](const VideoSource &s, bool wantsPlay, bool muted) {
        ++made;
        auto playback = std::make_shared<ReadyPlayback>(s, wantsPlay, muted);
        playback->becomeReady();
        return playback;
    });
    const auto playback = VideoPlayback::make(source(), false, true);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(playback->ready());
    EXPECT_TRUE(playback->muted());
    EXPECT_FALSE(playback->wantsPlay());
    VideoPlayback::setFactory(previous);
    // With the previous factory back, a new playback is not ready again, which shows that the
    // replacement is gone.
    EXPECT_FALSE(VideoPlayback::make(source(), false, false)->ready());
}
