#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <array>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Work for the main thread, kept in a queue of our own behind a std::mutex: only a call without
// data goes through Qt's event queue, so every hand-over is one the thread sanitizer can see
// (it cannot see Qt's own locking).
class MainQueue : public QObject {
    Q_OBJECT
public:
    void add(std::function<void()> fn)
    {
        bool schedule = false;
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(fn));
            schedule = !std::exchange(m_scheduled, true);
        }
        if (schedule)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

    Q_INVOKABLE void drain()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
            m_scheduled = false;
        }
        for (std::function<void()> &task : tasks)
            task();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_scheduled = false;
};

MainQueue *mainQueue(QCoreApplication *app)
{
    static MainQueue *const queue = [app] {
        auto *made = new MainQueue;
        made->moveToThread(app->thread());
        return made;
    }();
    return queue;
}

// Made with the application, on its thread: an object a worker made would reach the main thread
// through Qt's event queue, whose locking the thread sanitizer cannot see.
void makeMainQueue()
{
    mainQueue(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(makeMainQueue)

} // namespace

namespace Dispatch {

void toMain(std::function<void()> fn)
{
    if (!fn)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    mainQueue(app)->add(std::move(fn));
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

namespace {

std::mutex failureMutex;
std::function<void(const QString &)> failureHandler;

void reportFailure(const QString &what)
{
    std::lock_guard lock(failureMutex);
    if (failureHandler)
        toMain([handler = failureHandler, what] { handler(what); });
}

} // namespace

void setFailureHandler(std::function<void(const QString &what)> handler)
{
    std::lock_guard lock(failureMutex);
    failureHandler = std::move(handler);
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        reportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportFailure(QStringLiteral("unknown exception"));
    }
    return false;
}

namespace {

// The shared workers of one priority. Built on std::thread rather than QThreadPool so that the
// ThreadSanitizer build sees the hand-over of every task (it cannot see Qt's internal locking,
// and would report each task as racing with the code that queued it).
class Workers {
public:
    Workers(int niceness, int maxThreads) : m_niceness(niceness), m_maxThreads(std::max(1, maxThreads)) {}

    void add(std::function<void()> fn)
    {
        bool spawn = false;
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(fn));
            if (m_tasks.size() > size_t(m_idle) && m_threads < m_maxThreads) {
                ++m_threads;
                spawn = true;
            }
        }
        if (spawn) {
            try {
                std::thread([this] { work(); }).detach();
                return;
            } catch (const std::system_error &) {
                // No thread to be had: the workers already running take the task, or, when
                // there are none, the caller runs it, so that nothing waits for it in vain.
                std::unique_lock lock(m_mutex);
                if (--m_threads == 0 && !m_tasks.empty()) {
                    std::function<void()> task = std::move(m_tasks.back());
                    m_tasks.pop_back();
                    lock.unlock();
                    runGuarded(task);
                    return;
                }
            }
        }
        m_work.notify_one();
    }

    bool waitUntilIdle(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        auto idle = [&] { return m_tasks.empty() && m_running == 0; };
        if (timeoutMs < 0) {
            m_done.wait(lock, idle);
            return true;
        }
        return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
    }

private:
    void work()
    {
        if (m_niceness > 0)
            ::setpriority(PRIO_PROCESS, ::gettid(), m_niceness);  // per thread on Linux
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_work.wait(lock, [&] { return !m_tasks.empty(); });
            --m_idle;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            ++m_running;
            lock.unlock();
            runGuarded(task);
            task = nullptr;
            lock.lock();
            --m_running;
            if (m_tasks.empty() && m_running == 0)
                m_done.notify_all();
        }
    }

    const int m_niceness;
    const int m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
    int m_threads = 0;
    int m_idle = 0;
    int m_running = 0;
};

Workers &workers(Priority priority)
{
    // Never destroyed: detached workers may still be finishing a task while the program exits.
    static Workers *const all[] = {
        new Workers(niceness(Priority::userInteractive), QThread::idealThreadCount()),
        new Workers(niceness(Priority::userInitiated), QThread::idealThreadCount()),
        new Workers(niceness(Priority::utility), QThread::idealThreadCount()),
        new Workers(niceness(Priority::background), QThread::idealThreadCount()),
    };
    return *all[size_t(priority)];
}

} // namespace

int niceness(Priority priority)
{
    switch (priority) {
    case Priority::userInteractive:
    case Priority::userInitiated: return 0;
    case Priority::utility: return 5;
    case Priority::background: return 10;
    }
    return 0;
}

void async(Priority priority, std::function<void()> fn)
{
    if (!fn)
        return;
    workers(priority).add(std::move(fn));
}

void waitForUserWork(int timeoutMs)
{
    for (const Priority priority : {Priority::userInteractive, Priority::userInitiated})
        (void)waitUntilIdle(priority, timeoutMs);
}

bool waitUntilIdle(Priority priority, int timeoutMs)
{
    return workers(priority).waitUntilIdle(timeoutMs);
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
        Dispatch::runGuarded(task);
        task = nullptr;  // release what it captured before reporting idle
        lock.lock();
        state->running = false;
        if (state->tasks.empty())
            state->idle.notify_all();
    }
}

} // namespace

SerialQueue::SerialQueue(QString label, std::optional<Dispatch::Priority> priority)
    : m_label(std::move(label)),
      m_state(std::make_shared<State>())
{
    const int nice = priority ? Dispatch::niceness(*priority) : 0;
    std::thread worker([state = m_state, nice] {
        if (nice > 0)
            ::setpriority(PRIO_PROCESS, ::gettid(), nice);  // per thread on Linux
        drain(state);
    });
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

#include "Dispatch.moc"
