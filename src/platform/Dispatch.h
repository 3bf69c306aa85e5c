#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Where work runs: the main thread (through its event loop), shared background pools by
// priority, and serial queues of our own. Background work gets copies of what it needs and posts
// its result back with Dispatch::toMain.
namespace Dispatch {

enum class Priority { userInteractive, userInitiated, utility, background };

// Runs fn on the main thread at a later turn of its event loop, also when called from the main
// thread. Dropped when there is no application object.
void toMain(std::function<void()> fn);

// Runs fn on the main thread after at least ms milliseconds. Callable from any thread.
void afterOnMain(int ms, std::function<void()> fn);

// Runs fn on the shared workers of that priority (as many threads as cores, started as needed;
// utility and background ones run at a lower scheduling priority). Tasks may run concurrently.
void async(Priority priority, std::function<void()> fn);

// Blocks until no task of that priority is queued or running (false after timeoutMs; a negative
// timeout waits for ever). Meant for shut-down and tests.
bool waitUntilIdle(Priority priority, int timeoutMs = -1);

// Waits, up to timeoutMs for each, until the two highest priorities are idle: the short work a
// user waits for (a picture converted in the background, a quick copy) paints with Qt and must
// not outlive the application object. For the end of a main.
void waitForUserWork(int timeoutMs);

bool isMainThread();

// The scheduling niceness a thread of that priority runs at (0 for the two highest).
int niceness(Priority priority);

// A task that throws (std::bad_alloc included) ends only itself: the worker goes on with the next
// task, and the failure, with what the exception says, reaches this handler on the main thread.
// One handler for the process; none (the default) drops the report. Tasks that can fail in a way
// their caller must see catch their own failures and hand them back as results.
void setFailureHandler(std::function<void(const QString &what)> handler);

// Runs fn, turning whatever it throws into a report to the failure handler. False when it threw.
bool runGuarded(const std::function<void()> &fn);

} // namespace Dispatch

// Tasks run one at a time, in the order they were added, on a worker thread of the queue's own
// (labelled, e.g. "Kolvane.folder", for debuggers and thread lists), at the niceness of its
// priority when one is given. Destroying the queue waits
// for the tasks already added; a task may destroy or wait on its own queue without deadlocking
// (the wait then returns at once).
class SerialQueue {
public:
    explicit SerialQueue(QString label, std::optional<Dispatch::Priority> priority = std::nullopt);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }

    void async(std::function<void()> fn);

    // Blocks until every task added so far has finished (returns false after timeoutMs; a
    // negative timeout waits for ever). Meant for shut-down and tests. On the main thread, only
    // wait for tasks that never wait for the main thread themselves (the rule under Latch).
    bool waitUntilIdle(int timeoutMs = -1);

    // Whether the calling code is a task of this queue.
    bool isCurrent() const;

    struct State;

private:
    QString m_label;
    std::shared_ptr<State> m_state;
};

// A one-shot gate: waits block until signal() and every wait after it passes at once.
//
// The rule that keeps a wait on the main thread from deadlocking: whoever signals must never
// itself wait for the main thread before signalling. A worker may post to the main thread
// (Dispatch::toMain) before or after it signals; what it posts runs once the main thread is back
// in its event loop, after its wait returned. Never signal a latch that the main thread waits on
// from work posted to the main thread.
class Latch {
public:
    void signal();
    bool isSignalled() const;
    void wait();
    // False when timeoutMs passed without a signal.
    bool tryWait(int timeoutMs);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_open = false;
};
