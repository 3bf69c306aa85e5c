#include "platform/filters/FilterThreads.h"

#include <QThread>
#include <QThreadPool>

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
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    // Claims pieces until none is left. Helpers that start late claim nothing and leave.
    void work()
    {
        int completed = 0;
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            body(i);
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

void FilterThreads::forEach(int count, const std::function<void(int)> &body)
{
    if (count <= 0)
        return;
    const int threads = std::min(limit(), count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    auto run = std::make_shared<SharedRun>();
    run->body = body;
    run->count = count;
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int t = 1; t < threads; ++t)
        pool->start([run] { run->work(); });
    run->work();
    std::unique_lock lock(run->mutex);
    run->finished.wait(lock, [&] { return run->done == run->count; });
}

} // namespace Filters
