#include "platform/filters/FilterThreads.h"

#include "platform/Dispatch.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Filters {

namespace {

std::atomic<int> configuredLimit{0};

struct SharedRun {
    std::function<void(int)> body;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    // Claims pieces until none is left. Helpers that start late claim nothing and leave. A piece
    // that throws still counts as done, so the caller's wait always ends.
    void work()
    {
        int completed = 0;
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            if (!failed.load(std::memory_order_relaxed)) {
                try {
                    body(i);
                } catch (...) {
                    failed = true;
                }
            }
            ++completed;
        }
        if (completed == 0)
            return;
        std::lock_guard lock(mutex);
        done += completed;
        if (done == count)
            finished.notify_all();
    }
};

} // namespace

void FilterThreads::setLimit(int threads)
{
    configuredLimit.store(std::max(0, threads));
}

int FilterThreads::limit()
{
    const int configured = configuredLimit.load();
    return configured > 0 ? configured : std::max(1, QThread::idealThreadCount());
}

bool FilterThreads::forEach(int count, const std::function<void(int)> &body, int maxThreads)
{
    if (count <= 0)
        return true;
    const int threads = std::min({limit(), count, maxThreads > 0 ? maxThreads : count});
    if (threads <= 1) {
        try {
            for (int i = 0; i < count; ++i)
                body(i);
        } catch (...) {
            return false;
        }
        return true;
    }
    std::shared_ptr<SharedRun> run;
    try {
        run = std::make_shared<SharedRun>();
        run->body = body;
    } catch (...) {
        return false;
    }
    run->count = count;
    // Helpers go to the same workers as every other background task. One that starts after the
    // caller took the last piece finds nothing to do; one that cannot be queued is not needed.
    for (int t = 1; t < threads; ++t) {
        try {
            Dispatch::async(Dispatch::Priority::userInitiated, [run] { run->work(); });
        } catch (...) {
            break;
        }
    }
    run->work();
    std::unique_lock lock(run->mutex);
    run->finished.wait(lock, [&] { return run->done == run->count; });
    return !run->failed;
}

} // namespace Filters
