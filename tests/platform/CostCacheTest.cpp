#include "platform/CostCache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

TEST(CostCache, CostCapEvictsLeastRecentlyUsed)
{
    CostCache<QString, int> cache(10);
    cache.insert("a", 1, 4);
    cache.insert("b", 2, 4);
    EXPECT_EQ(cache.object("a"), 1);  // a is now more recent than b
    cache.insert("c", 3, 4);          // 12 > 10: b goes
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_EQ(cache.totalCost(), 8);

    // contains() is no use: a stays the oldest and goes next.
    EXPECT_TRUE(cache.contains("a"));
    cache.insert("d", 4, 4);
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_EQ(cache.count(), 2);

    // One large entry pushes out several.
    cache.insert("e", 5, 9);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.object("e"), 5);
    EXPECT_EQ(cache.totalCost(), 9);
}

TEST(CostCache, ReplacingRemovingAndLimits)
{
    CostCache<int, QImage> cache(100, 3);
    QImage red(2, 2, QImage::Format_RGBA8888_Premultiplied);
    red.fill(Qt::red);
    cache.insert(1, red, 10);
    cache.insert(1, QImage(), 30);  // replaces, cost follows
    EXPECT_EQ(cache.totalCost(), 30);
    EXPECT_TRUE(cache.object(1)->isNull());

    // An entry dearer than the whole cap is refused and takes the old one under its key along.
    cache.insert(2, red, 5);
    EXPECT_FALSE(cache.insert(2, red, 101));
    EXPECT_FALSE(cache.object(2));
    EXPECT_EQ(cache.totalCost(), 30);

    // The count limit evicts by age too.
    cache.insert(3, red, 1);
    cache.insert(4, red, 1);
    cache.insert(5, red, 1);
    EXPECT_FALSE(cache.contains(1));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.object(5)->pixelColor(0, 0), QColor(Qt::red));

    cache.setTotalCostLimit(2);  // lowering a limit evicts at once
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.contains(3));
    EXPECT_TRUE(cache.remove(4));
    EXPECT_FALSE(cache.remove(4));
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
}

TEST(CostCache, EightThreadsInsertingAndReadingStayConsistent)
{
    // Each value is its key repeated `cost` times, so a torn or mixed-up entry shows on reading.
    using Payload = std::shared_ptr<const std::vector<int>>;
    constexpr qint64 costLimit = 2000;
    constexpr qsizetype countLimit = 150;
    CostCache<int, Payload> cache(costLimit, countLimit);
    std::atomic<int> wrong{0};
    std::atomic<int> hits{0};

    auto work = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> keys(0, 299);
        std::uniform_int_distribution<int> costs(1, 40);
        std::uniform_int_distribution<int> action(0, 9);
        for (int i = 0; i < 20000; ++i) {
            const int key = keys(random);
            const int a = action(random);
            if (a < 4) {
                const int cost = costs(random);
                cache.insert(key, std::make_shared<const std::vector<int>>(size_t(cost), key), cost);
            } else if (a < 9) {
                if (const auto value = cache.object(key)) {
                    ++hits;
                    if ((*value)->empty() || (*value)->front() != key || (*value)->back() != key)
                        ++wrong;
                }
            } else {
                cache.remove(key);
            }
            if (cache.totalCost() > costLimit || cache.count() > countLimit)
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back(work, 1234 + t);
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(hits.load(), 0);

    // The bookkeeping adds up once everyone is done: the cost is the sum of what is held.
    qint64 sum = 0;
    for (int key = 0; key < 300; ++key)
        if (cache.contains(key))
            sum += qint64(cache.object(key).value()->size());
    EXPECT_EQ(sum, cache.totalCost());
    EXPECT_LE(cache.totalCost(), costLimit);
    EXPECT_LE(cache.count(), countLimit);
}
