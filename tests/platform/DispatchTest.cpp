/*
 * Runs background queues, main-thread posting, the latch and failure reporting on real threads.
 * Tasks leave what they saw in atomics, or in plain variables that one thread at a time touches,
 * and the test reads them after a wait, a join or a latch. Work posted to the main thread runs
 * only while the event loop turns, so the test body has to be on the main thread and turns the
 * loop through spinUntil. Lambdas that capture locals by reference rely on being drained before
 * those locals go away.
 */
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs the main event loop until the condition holds or five seconds pass.
bool spinUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    // The condition is tested first, so one that already holds returns without running any events.
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more because the last round of events may have met the condition just as the
    // deadline passed.
    return condition();
}

} // namespace

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOffTheMainThread)
{
    SerialQueue queue(QStringLiteral("Kolvane.folder"));
    std::vector<int> order;  // touched only by the queue's tasks
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> onMain{false};
    std::atomic<bool> current{true};
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // task is still between here and fetch_sub.
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            if (Dispatch::isMainThread())
                onMain = true;
            if (!queue.isCurrent())
                current = false;
            order.push_back(i);
            // Giving up the time slice while inside is still 1 invites a second worker in, so a
            // queue that allowed overlap would be more likely to show it.
            if (i % 50 == 0)
                std::this_thread::yield();
            inside.fetch_sub(1);
        });
    }
    // The plain vector may be read only after this wait; if it fails, the test stops before
    // touching order.
    ASSERT_TRUE(queue.waitUntilIdle(10000));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(onMain.load());
    EXPECT_TRUE(current.load());
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(order[size_t(i)], i);
    EXPECT_EQ(queue.label(), "Kolvane.folder");
}

TEST(SerialQueue, WaitingFromItsOwnTaskAndDestroyingDrainFirst)
{
    // Declared outside the block so that it outlives the queue, whose destructor still runs tasks
    // that count here.
    std::atomic<int> ran{0};
    {
        SerialQueue queue(QStringLiteral("Kolvane.recovery"));
        queue.async([&] {
            EXPECT_TRUE(queue.waitUntilIdle());  // its own task: returns at once
            ++ran;
        });
        for (int i = 0; i < 20; ++i)
            queue.async([&] {
                // The sleeps keep tasks pending when the block ends, so the count reaches 21 only
                // if destruction drains them.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
            });
    }  // the destructor waits for all 21
    EXPECT_EQ(ran.load(), 21);
}

TEST(Dispatch, ToMainRunsLaterOnTheMainThreadInOrder)
{
    // Needs no lock: the posted lambdas and the checks all run on the main thread.
    std::vector<int> order;
    bool allOnMain = true;
    Dispatch::toMain([&] { order.push_back(1); });
    Dispatch::toMain([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());  // never inline, even from the main thread

    std::thread worker([&] {
        Dispatch::toMain([&] {
            allOnMain = allOnMain && Dispatch::isMainThread();
            order.push_back(3);
        });
    });
    // Joining first means 3 is posted before the loop turns; 1 and 2 were posted before the worker
    // began.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(allOnMain);
}

TEST(Dispatch, AfterOnMainWaitsAtLeastTheDelay)
{
    QElapsedTimer clock;
    clock.start();
    // -1 stands for "not fired", since 0 is a possible elapsed time.
    qint64 firedAt = -1;
    bool onMain = false;
    std::thread worker([&] {
        Dispatch::afterOnMain(50, [&] {
            firedAt = clock.elapsed();
            onMain = Dispatch::isMainThread();
        });
    });
    // The worker has ended before the main loop turns, so the timer cannot depend on the thread
    // that asked for it.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return firedAt >= 0; }));
    EXPECT_GE(firedAt, 49);  // timers may round down by a millisecond
    EXPECT_TRUE(onMain);
}

TEST(Dispatch, GlobalQueuesRunEveryPriorityInTheBackground)
{
    using P = Dispatch::Priority;
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    for (P priority : {P::userInteractive, P::userInitiated, P::utility, P::background}) {
        for (int i = 0; i < 10; ++i)
            Dispatch::async(priority, [&] {
                if (Dispatch::isMainThread())
                    onMain = true;
                ++ran;
            });
    }
    // Each priority is waited for separately; only after all four is the total of 4 * 10 = 40
    // settled.
    for (P priority : {P::userInteractive, P::userInitiated, P::utility, P::background})
        EXPECT_TRUE(Dispatch::waitUntilIdle(priority, 10000));
    EXPECT_EQ(ran.load(), 40);
    EXPECT_FALSE(onMain.load());
}

TEST(Dispatch, TasksOfOnePriorityRunSideBySide)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core";
    // The first task can only finish once the second has run, so they must run at once.
    Latch second;
    std::atomic<bool> firstSawSecond{false};
    // The time limit lets this task end with false instead of blocking its worker for good when
    // the second never gets to run.
    Dispatch::async(Dispatch::Priority::utility, [&] { firstSawSecond = second.tryWait(10000); });
    Dispatch::async(Dispatch::Priority::utility, [&] { second.signal(); });
    // Waits longer than the first task's 10 seconds, so a lack of concurrency shows up as
    // firstSawSecond being false, not as a timeout here.
    EXPECT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::utility, 20000));
    EXPECT_TRUE(firstSawSecond.load());
}

TEST(Latch, EveryWaitPassesOnceSignalled)
{
    Latch latch;
    EXPECT_FALSE(latch.isSignalled());
    EXPECT_FALSE(latch.tryWait(20));

    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    // Some threads may reach wait() only after the signal; they must pass just like those already
    // blocked.
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            latch.wait();
            ++released;
        });
    latch.signal();
    for (auto &waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 4);

    // Later waits pass at once, and a second signal changes nothing.
    latch.signal();
    EXPECT_TRUE(latch.isSignalled());
    EXPECT_TRUE(latch.tryWait(0));
    latch.wait();
}

TEST(Latch, MainWaitingWhileAWorkerPostsBackDoesNotDeadlock)
{
    // The documented pattern: the worker posts its result to the main thread and signals without
    // waiting for the main thread; the posted work runs once main returns to its event loop.
    Latch ready;
    // Declared after ready, so it is destroyed first and its destructor drains the task that still
    // uses the latch.
    SerialQueue queue(QStringLiteral("Kolvane.export-estimate"));
    bool delivered = false;
    queue.async([&] {
        Dispatch::toMain([&] { delivered = true; });
        ready.signal();
        Dispatch::toMain([&] {});  // posting after signalling is fine as well
    });
    ASSERT_TRUE(ready.tryWait(10000));
    EXPECT_FALSE(delivered);  // main has not been back in its event loop yet
    // The latch opens in the middle of the task; this waits for the rest of it, including the
    // second post.
    ASSERT_TRUE(queue.waitUntilIdle(10000));
    EXPECT_TRUE(spinUntil([&] { return delivered; }));
}

// A throwing task ends only itself: the workers and the serial queue go on, and each failure
// reaches the handler on the main thread with what the exception said.
TEST(BackgroundFailure, AThrowingTaskIsReportedAndTheWorkersGoOn)
{
    std::vector<QString> reports;
    bool reportsOnMain = true;
    Dispatch::setFailureHandler([&](const QString &what) {
        reportsOnMain = reportsOnMain && Dispatch::isMainThread();
        reports.push_back(what);
    });
    SerialQueue queue(QStringLiteral("Kolvane.failing"));
    std::atomic<int> ran{0};
    Dispatch::async(Dispatch::Priority::userInitiated, [] { throw std::bad_alloc(); });
    Dispatch::async(Dispatch::Priority::utility, [] { throw std::runtime_error("worker broke"); });
    queue.async([] { throw std::runtime_error("queue broke"); });
    // An int carries no what() text, so this one is expected as "unknown exception".
    queue.async([] { throw 42; });
    // Two follow-up tasks per core go to each side: with 8 cores that is 16 global and 16 serial,
    // so ran ends at 32 = 4 * 8.
    for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
        Dispatch::async(Dispatch::Priority::userInitiated, [&] { ++ran; });
        queue.async([&] { ++ran; });
    }
    EXPECT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 10000));
    EXPECT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::utility, 10000));
    EXPECT_TRUE(queue.waitUntilIdle(10000));
    EXPECT_EQ(ran.load(), 4 * QThread::idealThreadCount());
    // Idle queues are not enough here, because the reports arrive through the main event loop.
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 4; }));
    // Taken off while the locals it captures by reference still exist.
    Dispatch::setFailureHandler(nullptr);
    EXPECT_TRUE(reportsOnMain);
    // Reports from different queues may arrive in any order, so they are sorted before comparing.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<QString>{QStringLiteral("queue broke"), QStringLiteral("std::bad_alloc"),
                                             QStringLiteral("unknown exception"), QStringLiteral("worker broke")}));
}

TEST(SerialQueue, AQueueWithAPriorityRunsAtItsNiceness)
{
    // On Linux niceness belongs to the thread, so passing a thread id reads this thread's own
    // value.
    const int base = ::getpriority(PRIO_PROCESS, ::gettid());
    // The expected values below are absolute and hold only when the process starts at 0.
    if (base != 0)
        GTEST_SKIP() << "the tests run at niceness " << base;
    for (const auto &[priority, expected] : {std::pair{std::optional<Dispatch::Priority>(), 0},
                                             std::pair{std::optional(Dispatch::Priority::utility), 5},
                                             std::pair{std::optional(Dispatch::Priority::background), 10}}) {
        SerialQueue queue(QStringLiteral("Kolvane.recovery"), priority);
        // Lies outside the niceness range of -20 to 19, so a task that never ran cannot match an
        // expected value.
        std::atomic<int> seen = -100;
        queue.async([&seen] { seen = ::getpriority(PRIO_PROCESS, ::gettid()); });
        ASSERT_TRUE(queue.waitUntilIdle(5000));
        EXPECT_EQ(seen.load(), expected);
    }
}
