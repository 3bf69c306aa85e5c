#pragma once

#include "platform/decoding/SealedMemory.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <vector>

// One helper process the supervisor started: its pidfd, so that it is signalled and reaped
// by handle, never by a process id that may have been given to another process since.
class HelperChild {
public:
    pid_t pid() const { return m_pid; }
    // SIGKILL, unless it has already ended.
    void kill();
    // Blocks until it has ended and been reaped; its wait status.
    int wait();
    // Whether it has ended and been reaped; its wait status then.
    std::optional<int> status() const;

private:
    friend class HelperSupervisor;
    HelperChild(pid_t pid, UniqueFd pidfd, UniqueFd output) : m_pid(pid), m_pidfd(std::move(pidfd)), m_output(std::move(output)) {}

    const pid_t m_pid;
    QByteArray m_name;            // its program's file name, for the log
    UniqueFd m_pidfd;
    UniqueFd m_output;            // the read end of its stderr pipe
    QByteArray m_pending;         // a line not yet ended
    qint64 m_loggedBytes = 0;
    int m_loggedLines = 0;
    bool m_dropping = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::optional<int> m_status;
};

// Starts the decoder helpers and watches each until it ends. Every helper is started from the
// supervisor's own thread, which lasts as long as the program: a helper's parent-death signal
// follows the thread that started it, so a helper started by a worker thread would be killed
// when that worker ends. The same thread reaps each helper as soon as it ends (its pidfd
// becomes readable), so no helper stays a zombie whoever holds it, and reads the helpers'
// stderr pipes into the program's log, a bounded number of lines each.
class HelperSupervisor {
public:
    static HelperSupervisor &shared();

    struct Launch {
        QByteArray program;
        QList<QByteArray> arguments;    // argv[1...]
        QList<QByteArray> environment;
        int socket = -1;                // becomes the helper's descriptor 3
    };
    // Starts it with `socket` as its descriptor 3, its stderr a pipe to the log, stdin and
    // stdout closed, every other descriptor closed, "/" as its folder and default signals.
    // None when it cannot be started or the supervisor has ended its helpers for good.
    std::shared_ptr<HelperChild> start(const Launch &launch);

    // Kills every helper still running, busy or idle, waits until each is reaped, and starts
    // none after: for the program's quit.
    void endAll();

    // The ids of the helpers running now.
    std::vector<pid_t> runningIds() const;

    // What goes to the log from one helper: lines are cut at this length, and after this many
    // lines or bytes the rest is dropped with one line saying so.
    static constexpr int maxLineBytes = 1000;
    static constexpr int maxLines = 400;
    static constexpr qint64 maxBytes = 64 * 1024;

private:
    HelperSupervisor();
    void run();
    void wake();
    void reap(const std::shared_ptr<HelperChild> &child);
    void readOutput(const std::shared_ptr<HelperChild> &child);
    void logLine(HelperChild &child, QByteArray line);

    struct Job;
    UniqueFd m_poll;     // epoll over the wake-up eventfd, the pidfds and the stderr pipes
    UniqueFd m_wakeUp;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Job>> m_jobs;
    std::vector<std::shared_ptr<HelperChild>> m_children;
    bool m_ended = false;
    std::thread m_thread;
};
