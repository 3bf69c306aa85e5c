#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Runs body(0) … body(count − 1) on up to one thread per core, the calling thread included, and
// returns when all have run. For independent pieces of one pure job (the layers of a package).
inline void parallelFor(int count, const std::function<void(int)> &body)
{
    if (count <= 0)
        return;
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, count);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++)
            body(i);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
}
