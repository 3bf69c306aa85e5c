#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <chrono>
#include <thread>

#include <pthread.h>

namespace Dispatch {

void toMain(std::function<void()> fn)
{
    if (!fn)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void afterOnMain(int ms, std::function<void()> fn)
{
    if (!fn)
        return;
    // Start the timer on the main thread itself: a worker thread has no event loop to own it.
    toMain([ms = std::max(0, ms), fn = std::move(fn)]() mutable {
        if (QCoreApplication *app = QCoreApplication::instance())
            QTimer::singleShot(ms, app, std::move(fn));
    });
}

QThreadPool &pool(Priority priority)
{
    static std::array<QThreadPool, 4> pools;
    static const bool configured = [] {
        const QThread::Priority threadPriorities[] = {QThread::HighPriority, QThread::NormalPriority,
                                                      QThread::LowPriority, QThread::LowestPriority};
        for (size_t i = 0; i < pools.size(); ++i)
            pools[i].setThreadPriority(threadPriorities[i]);
        return true;
    }();
    Q_UNUSED(configured);
    return pools[size_t(priority)];
}

void async(Priority priority, std::function<void()> fn)
{
    if (!fn)
        return;
    pool(priority).start(std::move(fn));
}

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace Dispatch

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool running = false;
    bool stopping = false;
};

namespace {

thread_local const SerialQueue::State *currentQueue = nullptr;

void drain(const std::shared_ptr<SerialQueue::State> &state)
{
    currentQueue = state.get();
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->work.wait(lock, [&] { return !state->tasks.empty() || state->stopping; });
        if (state->tasks.empty())
            break;
        std::function<void()> task = std::move(state->tasks.front());
        state->tasks.pop_front();
        state->running = true;
        lock.unlock();
        task();
        task = nullptr;  // release what it captured before reporting idle
        lock.lock();
        state->running = false;
        if (state->tasks.empty())
            state->idle.notify_all();
    }
}

} // namespace

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label)),
      m_state(std::make_shared<State>())
{
    std::thread worker([state = m_state] { drain(state); });
    // Thread names are limited to 15 bytes; the end of the label is the telling part.
    const QByteArray name = m_label.toUtf8().right(15);
    pthread_setname_np(worker.native_handle(), name.constData());
    worker.detach();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->work.notify_all();
    // The worker owns a share of the state and finishes the queued tasks, then ends by itself.
    waitUntilIdle();
}

void SerialQueue::async(std::function<void()> fn)
{
    if (!fn)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(fn));
    }
    m_state->work.notify_one();
}

bool SerialQueue::waitUntilIdle(int timeoutMs)
{
    if (isCurrent())
        return true;
    std::unique_lock lock(m_state->mutex);
    auto idle = [&] { return m_state->tasks.empty() && !m_state->running; };
    if (timeoutMs < 0) {
        m_state->idle.wait(lock, idle);
        return true;
    }
    return m_state->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

bool SerialQueue::isCurrent() const
{
    return currentQueue == m_state.get();
}

void Latch::signal()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_signalled.notify_all();
}

bool Latch::isSignalled() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

void Latch::wait()
{
    std::unique_lock lock(m_mutex);
    m_signalled.wait(lock, [this] { return m_open; });
}

bool Latch::tryWait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_signalled.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                [this] { return m_open; });
}
