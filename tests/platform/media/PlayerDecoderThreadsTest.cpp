// The threads a played stream's decoder is given, by its size and rate and the machine's cores.
#include "platform/media/PlayerDecoderThreads.h"

#include <gtest/gtest.h>

TEST(PlayerDecoderThreads, ThreadsFollowThePixelRateWithinTheCores)
{
    struct Case {
        const char *what;
        // The empty {} in the last row is a default QSize, -1 by -1, so it stands for a size not
        // known.
        QSize frame;
        double fps;
        int cores;
        int threads;
    };
    // Threads grow more slowly than the pixel rate: 1080p at 30 is 62.2 million pixels a second
    // and gets 4, while twice that at 60 gets 6. The rows with 15 cores stay below the core limit,
    // so they show the pixel rate's effect alone.
    const Case cases[] = {
        {"1080p at 30", {1920, 1080}, 30, 15, 4},
        {"1080p at 60", {1920, 1080}, 60, 15, 6},
        {"1080p at 25 rounds up", {1920, 1080}, 25, 15, 4},
        {"720p at 30", {1280, 720}, 30, 15, 3},
        {"a small clip still gets two", {320, 240}, 30, 15, 3},
        {"one frame a second", {16, 16}, 1, 15, 3},
        {"4K at 60 is held to the cores", {3840, 2160}, 60, 8, 8},
        {"and to FFmpeg's sixteen", {7680, 4320}, 60, 64, 16},
        {"one core gets two all the same", {1920, 1080}, 30, 1, 2},
        {"an unknown rate counts as 30", {1920, 1080}, 0, 15, 4},
        {"a rate that is no number too", {1920, 1080}, std::nan(""), 15, 4},
        {"an unknown size counts as 1080p", {}, 30, 15, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlayerDecoderThreads::threadsFor(c.frame, c.fps, c.cores), c.threads) << c.what;
}
