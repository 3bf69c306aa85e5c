// The sandbox holds: what a hostile file could make a decoder try (open a file, connect a
// socket, run a program, take all memory, spin for ever, crash) ends the helper and fails
// that one decode, never the program, and the next decode gets a fresh helper.
#include "DecoderFixtures.h"

#include "platform/decoding/DecoderPool.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using DecoderFixtures::samples;
using DecoderFixtures::runHook;
using DecoderFixtures::underSanitizer;


struct HostileCase {
    const char *hook;
    bool killedUnconfinedToo;  // a limit, not the filter, stops it
};

class DecoderSandboxTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(DecoderSandboxTest, EndsTheHelperAndTheNextDecodeSucceedsOnAFreshOne)
{
    const HostileCase hostile = GetParam();
    if (std::string_view(hostile.hook) == "allocate" && underSanitizer())
        // The sanitizers reserve terabytes of shadow memory, so an address-space cap says nothing.
        GTEST_SKIP() << "address-space caps cannot be used under a sanitizer";
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.timeLimitMs = 1500;
    DecoderPool pool(settings);
    const QByteArray &png = samples().front().bytes;
    // A warm helper first, so that the time limit measures the hook and not the start.
    ASSERT_TRUE(pool.decodePicture(png, {}));
    ASSERT_EQ(pool.startedCount(), 1);

    const Result<DecodedPicture> attempt = runHook(pool, hostile.hook);
    ASSERT_FALSE(attempt) << hostile.hook << " went unpunished";
    EXPECT_EQ(attempt.error().code, ErrorCode::fileReadCorrupt);
    EXPECT_EQ(attempt.error().message, DecoderProtocol::unsafeReadMessage());

    const Result<DecodedPicture> next = pool.decodePicture(png, {});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->frames.first().image.size(), QSize(37, 23));
    EXPECT_EQ(pool.startedCount(), 2);
}

TEST_P(DecoderSandboxTest, WithoutTheFilterOnlyTheLimitsStopIt)
{
    const HostileCase hostile = GetParam();
    if (std::string_view(hostile.hook) == "allocate" && underSanitizer())
        GTEST_SKIP() << "address-space caps cannot be used under a sanitizer";
    DecoderPool::Settings settings = DecoderFixtures::testSettings(false);
    settings.timeLimitMs = 1500;
    DecoderPool pool(settings);
    ASSERT_TRUE(pool.decodePicture(samples().front().bytes, {})) << "the unconfined road decodes too";
    EXPECT_EQ(bool(runHook(pool, hostile.hook)), !hostile.killedUnconfinedToo);
}

INSTANTIATE_TEST_SUITE_P(Hooks, DecoderSandboxTest,
                         ::testing::Values(HostileCase{"open", false}, HostileCase{"connect", false},
                                           HostileCase{"exec", true}, HostileCase{"allocate", true},
                                           HostileCase{"spin", true}, HostileCase{"crash", true}),
                         [](const auto &info) { return std::string(info.param.hook); });

TEST(DecoderSandboxLimitTest, TheCpuTimeLimitEndsASpinningHelperWhateverThePoolWaits)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.timeLimitMs = 60'000;
    settings.cpuSeconds = 1;
    DecoderPool pool(settings);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runHook(pool, "spin"));
    EXPECT_LT(timer.elapsed(), 30'000);
}

TEST(DecoderSandboxLimitTest, TheShippedHelperCarriesNoHooks)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings(false);
    settings.program = DecoderFixtures::shippedHelper();
    DecoderPool pool(settings);
    const Result<DecodedPicture> refused = runHook(pool, "open");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message, DecoderProtocol::unsafeReadMessage()) << "refused, not crashed";
    EXPECT_TRUE(pool.decodePicture(samples().front().bytes, {}));
    EXPECT_EQ(pool.startedCount(), 1);
}

} // namespace
