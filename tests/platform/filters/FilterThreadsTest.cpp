#include "FilterFixtures.h"

#include "platform/Dispatch.h"
#include "platform/filters/AutoEnhance.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/FilterThreads.h"
#include "platform/filters/GaussianBlur.h"
#include "platform/filters/HueAdjust.h"
#include "platform/filters/MotionBlur.h"
#include "platform/filters/Noise.h"
#include "platform/filters/Pixellate.h"
#include "platform/filters/UnsharpMask.h"
#include "platform/filters/VignetteEffect.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <functional>

using namespace Filters;

namespace {

struct ThreadLimit {
    explicit ThreadLimit(int n) { FilterThreads::setLimit(n); }
    ~ThreadLimit() { FilterThreads::setLimit(0); }
};

} // namespace

TEST(FilterThreads, ForEachRunsEveryPieceOnceAlsoFromPoolThreads)
{
    ThreadLimit limit(6);
    std::vector<std::atomic<int>> hits(1000);
    FilterThreads::forEach(1000, [&](int i) {
        hits[std::size_t(i)]++;
        if (i % 100 == 0)  // nested calls, as a kernel inside a kernel makes
            FilterThreads::forEach(10, [](int) {});
    });
    for (auto &h : hits)
        EXPECT_EQ(h.load(), 1);
}

// The pieces depend only on the picture, so the number of threads never changes a pixel.
TEST(FilterThreads, ResultsDoNotDependOnTheSplit)
{
    const QImage picture = FilterFixtures::varied(301, 203, 9);
    const QRect region(13, 7, 250, 180);
    const std::vector<std::pair<const char *, std::function<QImage()>>> kernels = {
        {"gaussian small", [&] { return GaussianBlur{1.7}.apply(picture, region); }},
        {"gaussian large", [&] { return GaussianBlur{25}.apply(picture, region); }},
        {"motion", [&] { return MotionBlur{40, 0.7}.apply(picture, region); }},
        {"motion steep", [&] { return MotionBlur{40, 1.9}.apply(picture, region); }},
        {"pixellate", [&] { return Pixellate::anchoredAtBottomLeft(region, 9).apply(picture, region); }},
        {"unsharp", [&] { return UnsharpMask{3, 0.8}.apply(picture, region); }},
        {"noise", [&] { return Noise{0.5, 0.3}.apply(picture, region); }},
        {"controls", [&] { return ColorControls{1.3, 0.05, 1.2}.apply(picture, region); }},
        {"hue", [&] { return HueAdjust(2.0).apply(picture, region); }},
        {"vignette", [&] { return VignetteEffect{QPointF(150, 100), 80, 0.6, 0.6}.apply(picture, region); }},
        {"enhance", [&] { return AutoEnhance::analyse(picture, region).apply(picture, region); }},
    };
    for (const auto &[name, run] : kernels) {
        QImage single, many;
        {
            ThreadLimit limit(1);
            single = run();
        }
        {
            ThreadLimit limit(7);
            many = run();
        }
        EXPECT_TRUE(TestImages::imagesNear(many, single, 0)) << name;
    }
}

// A piece that throws fails the call instead of the program; the call still waits for the
// pieces already running, and the kernels built on it give no result.
TEST(FilterThreads, APieceThatThrowsFailsTheCallAndEveryOtherPieceEnds)
{
    for (int threads : {1, 6}) {
        SCOPED_TRACE(threads);
        ThreadLimit limit(threads);
        const bool ran = FilterThreads::forEach(200, [&](int i) {
            if (i == 17)
                throw std::bad_alloc();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        EXPECT_FALSE(ran);
        EXPECT_TRUE(FilterThreads::forEach(50, [](int) {}));  // the workers are still there
    }
}

// Kernels started from inside background tasks while every worker is busy: each caller works
// through its own pieces, so nothing waits for a worker that never comes, and the split still
// changes no pixel.
TEST(FilterThreads, KernelsInsideTasksFinishWhileEveryWorkerIsBusy)
{
    const QImage picture = FilterFixtures::varied(300, 200, 4);
    const QRect region(0, 0, 300, 200);
    QImage alone;
    {
        ThreadLimit limit(1);
        alone = GaussianBlur{1.7}.apply(picture, region);
    }
    const int tasks = 2 * std::max(2, QThread::idealThreadCount());
    std::vector<QImage> results(static_cast<std::size_t>(tasks));
    for (int t = 0; t < tasks; ++t)
        Dispatch::async(Dispatch::Priority::userInitiated,
                        [&, t] { results[std::size_t(t)] = GaussianBlur{1.7}.apply(picture, region); });
    ASSERT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 60000));
    for (const QImage &result : results)
        EXPECT_TRUE(TestImages::imagesNear(result, alone, 0));
}
