/*
 * Starts helper processes, reaps them and logs what they write to standard error, all on one
 * detached thread around an epoll set. start queues a Job, wakes the thread through an eventfd and
 * blocks until run has spawned the helper or given up. A running helper has two entries in the
 * set, its pidfd for its end and its pipe for its output, and stays in m_children until both are
 * finished. m_mutex guards the job and child lists, each child's own mutex its status; where both
 * are held, m_mutex comes first.
 */
#include "platform/decoding/HelperSupervisor.h"

#include "platform/SystemLog.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The descriptor number at which the helper finds its end of the socket, the first after the three
// standard ones.
constexpr int helperSocket = 3;
// What an epoll entry stands for, in the low bit of the child's address.
constexpr std::uintptr_t outputTag = 1;

// The descriptor becomes readable when the process ends, which is what lets epoll watch for it. A
// failure gives -1.
int openPidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

QString endedLine(const QByteArray &name, pid_t pid, int status)
{
    const QString who = QStringLiteral("%1[%2]").arg(QString::fromLocal8Bit(name)).arg(pid);
    if (WIFSIGNALED(status)) {
        // Null for a signal without an abbreviation, shown as "?". Signal 11 gives "ended by
        // signal 11 (SIGSEGV)".
        const char *signalName = ::sigabbrev_np(WTERMSIG(status));
        return QStringLiteral("%1 ended by signal %2 (SIG%3)").arg(who).arg(WTERMSIG(status)).arg(QLatin1String(signalName ? signalName : "?"));
    }
    return QStringLiteral("%1 ended with status %2").arg(who).arg(WEXITSTATUS(status));
}

} // namespace

// One call of start, waiting to be carried out by the supervisor's thread. Both sides hold it
// through a shared_ptr; `mutex` guards `done` and `child`.
struct HelperSupervisor::Job {
    // Points at the caller's own Launch. That stays valid because start does not return before
    // `done` is set.
    const Launch *launch = nullptr;
    bool done = false;
    std::shared_ptr<HelperChild> child;
    std::mutex mutex;
    std::condition_variable finished;
};

// Only sends the signal. The end is noticed by the supervisor's thread, which reaps the child and
// sets m_status; call wait to know that it has happened.
void HelperChild::kill()
{
    std::lock_guard lock(m_mutex);
    // By its pidfd: once reaped, its id may belong to another process, but the pidfd does not.
    if (!m_status)
        (void)::syscall(SYS_pidfd_send_signal, m_pidfd.get(), SIGKILL, nullptr, 0);
}

// Sleeps until reap publishes the status, and does not call waitpid itself. On the supervisor's
// own thread it would wait forever, since that thread does the reaping.
int HelperChild::wait()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_status.has_value(); });
    return *m_status;
}

std::optional<int> HelperChild::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

HelperSupervisor &HelperSupervisor::shared()
{
    // Never destroyed: its thread runs until the program ends.
    static HelperSupervisor *supervisor = new HelperSupervisor;
    return *supervisor;
}

HelperSupervisor::HelperSupervisor()
    : m_poll(::epoll_create1(EPOLL_CLOEXEC)), m_wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event event{};
    event.events = EPOLLIN;
    // Zero marks the wake-up entry; the other entries carry a child's address, which is not zero.
    event.data.u64 = 0;
    ::epoll_ctl(m_poll.get(), EPOLL_CTL_ADD, m_wakeUp.get(), &event);
    // Started last, once the epoll set and its wake-up entry are there for run to wait on.
    m_thread = std::thread([this] { run(); });
    m_thread.detach();
}

void HelperSupervisor::wake()
{
    // An eventfd adds up what is written to it, so several wakes before a read show as one event.
    // run takes the whole queue each time, so no job is missed by that.
    const std::uint64_t one = 1;
    (void)!::write(m_wakeUp.get(), &one, sizeof one);
}

// Blocks until the supervisor's thread has dealt with the job. Null means that endAll was called
// before, or that the pipe, the spawn or the pidfd failed.
std::shared_ptr<HelperChild> HelperSupervisor::start(const Launch &launch)
{
    auto job = std::make_shared<Job>();
    job->launch = &launch;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return nullptr;
        m_jobs.push_back(job);
    }
    // The job is queued before the wake, so the thread finds it when it looks.
    wake();
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done; });
    return job->child;
}

void HelperSupervisor::endAll()
{
    std::vector<std::shared_ptr<HelperChild>> children;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        children = m_children;
    }
    // Killing and waiting happen on a copy, outside m_mutex: the supervisor's thread needs that
    // mutex to get to the reaping that wait depends on. All are signalled first, so that their
    // ends overlap.
    for (const auto &child : children)
        child->kill();
    for (const auto &child : children)
        (void)child->wait();
}

std::vector<pid_t> HelperSupervisor::runningIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<pid_t> ids;
    // A child may stay listed after its end while its pipe is still open, so the status decides.
    for (const auto &child : m_children)
        if (!child->status())
            ids.push_back(child->pid());
    return ids;
}

namespace {

// Spawns the helper; on this thread, which outlives every helper.
pid_t spawn(const HelperSupervisor::Launch &launch, int errorPipe)
{
    // argv and envp point into these local lists, which must stay unchanged until posix_spawn
    // returns. The program's path is also the first argument.
    QList<QByteArray> arguments{launch.program};
    arguments.append(launch.arguments);
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environment = launch.environment;
    std::vector<char *> envp;
    for (QByteArray &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they are added. dup2 leaves the copies without close-on-exec,
    // so descriptors 2 and 3 survive into the helper, and everything from 4 up is closed after
    // that.
    posix_spawn_file_actions_adddup2(&actions, errorPipe, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, launch.socket, helperSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, helperSocket + 1);
    // No folder of the user's stays open in it.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with default signal handling, whatever the program set up.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // Takes the path as given, with no search through PATH. It returns an error number rather than
    // setting errno.
    const int spawned = ::posix_spawn(&pid, launch.program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : -1;
}

} // namespace

void HelperSupervisor::run()
{
    for (;;) {
        epoll_event events[16];
        const int ready = ::epoll_wait(m_poll.get(), events, 16, -1);
        if (ready < 0 && errno != EINTR)
            return;
        // After an interrupted wait `ready` is -1, so this loop is skipped and only the jobs are
        // looked at.
        for (int i = 0; i < ready; ++i) {
            const std::uintptr_t data = std::uintptr_t(events[i].data.u64);
            if (data == 0) {
                std::uint64_t count = 0;
                (void)!::read(m_wakeUp.get(), &count, sizeof count);
                continue;
            }
            // Only an address to compare until it is found in m_children: an earlier event of the
            // same batch may have removed the child. Jobs are started after the events, so no new
            // child can have taken over the address meanwhile.
            auto *raw = reinterpret_cast<HelperChild *>(data & ~outputTag);
            std::shared_ptr<HelperChild> child;
            {
                std::lock_guard lock(m_mutex);
                for (const auto &candidate : m_children)
                    if (candidate.get() == raw)
                        child = candidate;
            }
            if (!child)
                continue;
            if (data & outputTag)
                readOutput(child);
            else
                reap(child);
        }

        std::vector<std::shared_ptr<Job>> jobs;
        {
            std::lock_guard lock(m_mutex);
            // Takes the whole queue at once, so that the spawning below does not hold m_mutex and
            // keep other callers of start waiting.
            jobs.swap(m_jobs);
        }
        for (const auto &job : jobs) {
            std::shared_ptr<HelperChild> child;
            int ends[2] = {-1, -1};
            if (::pipe2(ends, O_CLOEXEC) == 0) {
                UniqueFd readEnd(ends[0]);
                UniqueFd writeEnd(ends[1]);
                // Above the descriptors the helper's are moved onto, so that no move overwrites it.
                if (writeEnd.get() <= helperSocket)
                    writeEnd = UniqueFd(::fcntl(writeEnd.get(), F_DUPFD_CLOEXEC, helperSocket + 1));
                const pid_t pid = writeEnd.valid() ? spawn(*job->launch, writeEnd.get()) : -1;
                // The program's own write end must go, or the pipe would never report its end
                // after the helper has gone.
                writeEnd = UniqueFd();
                UniqueFd pidfd(pid > 0 ? openPidfd(pid) : -1);
                if (pid > 0 && !pidfd.valid()) {
                    // No pidfd (a kernel before 5.3): it cannot be watched safely, so it does not run.
                    ::kill(pid, SIGKILL);
                    int status = 0;
                    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                    }
                } else if (pid > 0) {
                    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
                    child.reset(new HelperChild(pid, std::move(pidfd), std::move(readEnd)));
                    child->m_name = QFileInfo(QString::fromLocal8Bit(job->launch->program)).fileName().toLocal8Bit();
                    epoll_event event{};
                    event.events = EPOLLIN;
                    // The set holds a plain address and does not keep the child alive. No event
                    // can be looked up before the child is in m_children, because this same thread
                    // does both.
                    event.data.u64 = std::uint64_t(reinterpret_cast<std::uintptr_t>(child.get()));
                    ::epoll_ctl(m_poll.get(), EPOLL_CTL_ADD, child->m_pidfd.get(), &event);
                    // The same address with its low bit set, so that the loop above sends this
                    // entry to readOutput and the untagged one to reap.
                    event.data.u64 |= outputTag;
                    ::epoll_ctl(m_poll.get(), EPOLL_CTL_ADD, child->m_output.get(), &event);
                    std::lock_guard lock(m_mutex);
                    m_children.push_back(child);
                }
            }
            std::lock_guard lock(job->mutex);
            // Reached on every path, with a null child on failure, so that start is woken either
            // way.
            job->child = std::move(child);
            job->done = true;
            job->finished.notify_all();
        }
    }
}

// Collects the helper's exit status, logs its last output and then wakes those blocked in
// HelperChild::wait.
void HelperSupervisor::reap(const std::shared_ptr<HelperChild> &child)
{
    int status = 0;
    // Only this thread reaps helpers, so until it does the id is still this child's.
    const pid_t reaped = ::waitpid(child->m_pid, &status, WNOHANG);
    if (reaped == 0)
        return;
    ::epoll_ctl(m_poll.get(), EPOLL_CTL_DEL, child->m_pidfd.get(), nullptr);
    // waitpid could not tell how it ended; it is then reported as killed, which prints as signal
    // 9.
    if (reaped < 0)
        status = W_EXITCODE(0, SIGKILL);
    // Whatever it wrote before it ended is logged before its end.
    readOutput(child);
    if (status != 0)
        SystemLog::warning(endedLine(child->m_name, child->m_pid, status));
    {
        std::lock_guard lock(child->m_mutex);
        child->m_status = status;
        child->m_ended.notify_all();
    }
    std::lock_guard lock(m_mutex);
    // If output is still to come, the child stays listed and readOutput removes it at the pipe's
    // end.
    if (!child->m_output.valid())
        std::erase(m_children, child);
}

void HelperSupervisor::readOutput(const std::shared_ptr<HelperChild> &child)
{
    if (!child->m_output.valid())
        return;
    char buffer[4096];
    // A bounded amount at a time, so that a helper that never stops writing holds up neither
    // the others' ends nor new helpers' starts (the pipe stays readable and comes back).
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(child->m_output.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        // End of the pipe, or an error treated like one. What is left in m_pending is a last line
        // without a newline.
        if (got <= 0) {
            if (!child->m_pending.isEmpty())
                logLine(*child, std::exchange(child->m_pending, {}));
            ::epoll_ctl(m_poll.get(), EPOLL_CTL_DEL, child->m_output.get(), nullptr);
            child->m_output = UniqueFd();
            std::lock_guard lock(m_mutex);
            // Whichever comes second, the end of the output or the reaping, takes the child off
            // the list. Called from within reap, the status is not set yet and reap does the
            // removal.
            if (child->status())
                std::erase(m_children, child);
            return;
        }
        child->m_pending.append(buffer, got);
        // Logs every complete line and leaves the unfinished rest in m_pending for the next read.
        for (qsizetype end; (end = child->m_pending.indexOf('\n')) >= 0;) {
            logLine(*child, child->m_pending.left(end));
            child->m_pending.remove(0, end + 1);
        }
        // A line that never ends is logged in pieces.
        while (child->m_pending.size() > maxLineBytes) {
            logLine(*child, child->m_pending.left(maxLineBytes));
            child->m_pending.remove(0, maxLineBytes);
        }
    }
}

void HelperSupervisor::logLine(HelperChild &child, QByteArray line)
{
    if (child.m_dropping)
        return;
    const QString who = QStringLiteral("%1[%2]: ").arg(QString::fromLocal8Bit(child.m_name)).arg(child.m_pid);
    // Checked before the line is counted, so the line that crosses maxBytes is still logged. The
    // next one is replaced by a single notice, and everything after that is dropped silently.
    if (child.m_loggedLines >= maxLines || child.m_loggedBytes >= maxBytes) {
        child.m_dropping = true;
        SystemLog::warning(who + QStringLiteral("further output dropped"));
        return;
    }
    // A line that arrived together with its newline may be longer than the limit, as readOutput
    // cuts up only unfinished ones.
    line.truncate(maxLineBytes);
    // The helper may be hostile: no control character reaches a log reader's terminal.
    for (char &c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            c = '?';
    ++child.m_loggedLines;
    child.m_loggedBytes += line.size();
    const QString text = who + QString::fromUtf8(line);
    SystemLog::warning(text);
#ifdef KOLVANE_SANITIZER_BUILD
    // A sanitizer's report from inside a helper shows where the run's own reports do.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
#endif
}
