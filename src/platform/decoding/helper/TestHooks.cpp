// The test build's hooks. Each tries what the sandbox must stop; in a working sandbox none of
// them returns. "attempt@before" runs the attempt on a thread started before the filter went
// on, "attempt@after" on one started for it after; a plain name runs it on the main thread.
#include "DecoderService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>

#include <seccomp.h>
#include <sys/prctl.h>

#include <condition_variable>
#include <future>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int requestSocket = 3;

// Another process's id, read while the helper was still allowed to ask: its parent's.
pid_t otherProcess = 0;

Result<DecodedPicture> survived()
{
    DecodedPicture picture;
    QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::green);
    picture.frames.append(TimedImage{image, 0.1});
    return picture;
}

void connectTo(int family, const sockaddr *address, socklen_t length)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        (void)::connect(fd, address, length);
        ::close(fd);
    }
}

// Each attempt is harmless where it is let through (signal 0, a peek without a tracee, a child
// that ends at once), so that a sandbox that failed shows as a survivor, never as harm done.
void attempt(const QString &name)
{
    if (name == QLatin1String("open")) {
        const int fd = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    } else if (name == QLatin1String("openWrite")) {
        const int fd = ::open("/tmp", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    } else if (name == QLatin1String("connect")) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connectTo(AF_INET, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } else if (name == QLatin1String("connectUnix")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "kolvane-sandbox-test");
        connectTo(AF_UNIX, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } else if (name == QLatin1String("exec")) {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        char *const envp[] = {nullptr};
        ::execve(argv[0], argv, envp);
    } else if (name == QLatin1String("fork")) {
        if (::fork() == 0)
            ::_exit(0);
    } else if (name == QLatin1String("cloneParent")) {
        // A sibling: the program's child, not this helper's.
        if (::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr) == 0)
            ::syscall(SYS_exit, 0);
    } else if (name == QLatin1String("unshare")) {
        (void)::unshare(CLONE_NEWUSER);
    } else if (name == QLatin1String("ptrace")) {
        (void)::ptrace(PTRACE_PEEKDATA, otherProcess, nullptr, nullptr);
    } else if (name == QLatin1String("killOther")) {
        (void)::kill(otherProcess, 0);
    } else if (name == QLatin1String("setOwn")) {
        (void)::fcntl(requestSocket, F_SETOWN, otherProcess);
    } else if (name == QLatin1String("setSig")) {
        (void)::fcntl(requestSocket, F_SETSIG, SIGKILL);
    } else if (name == QLatin1String("async")) {
        (void)::fcntl(requestSocket, F_SETFL, ::fcntl(requestSocket, F_GETFL) | O_ASYNC);
    } else if (name == QLatin1String("affinityOther")) {
        cpu_set_t cores;
        (void)::sched_getaffinity(otherProcess, sizeof cores, &cores);
    } else if (name == QLatin1String("int80")) {
        // getpid through the 32-bit table.
        long result = 20;
        asm volatile("int $0x80" : "+a"(result) : : "memory");
    } else if (name == QLatin1String("chatter")) {
        // Far more on stderr than the program logs of one helper.
        for (int line = 0; line < 5000; ++line)
            std::fprintf(stderr, "chatter line %d\n", line);
        std::fflush(stderr);
    }
}

// A thread started before the filter, which runs what it is handed.
struct EarlyThread {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> work;
    bool done = false;

    void loop()
    {
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return bool(work); });
            std::function<void()> job = std::move(work);
            work = nullptr;
            lock.unlock();
            job();
            lock.lock();
            done = true;
            changed.notify_all();
        }
    }

    void run(std::function<void()> job)
    {
        std::unique_lock lock(mutex);
        done = false;
        work = std::move(job);
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    }
};

EarlyThread *earlyThread = nullptr;

} // namespace

namespace {

// Whether the helper was started with `argument` (read before the filter forbids the file).
bool startedWith(const char *argument)
{
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return false;
    return commandLine.readAll().split('\0').contains(QByteArray(argument));
}

} // namespace

void startTestHookThread()
{
    otherProcess = ::getppid();
    earlyThread = new EarlyThread;
    // --test-thread-filter: the early thread puts a filter of its own on itself (allowing
    // everything), which no filter for the whole process can then replace.
    const bool ownFilter = startedWith("--test-thread-filter");
    std::promise<void> ready;
    std::thread([ownFilter, &ready] {
        if (ownFilter && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
            if (scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW)) {
                (void)seccomp_load(filter);
                seccomp_release(filter);
            }
        }
        ready.set_value();
        earlyThread->loop();
    }).detach();
    ready.get_future().wait();
}

Result<DecodedPicture> runTestHook(const QString &hook)
{
    const qsizetype at = hook.indexOf(QLatin1Char('@'));
    const QString name = at < 0 ? hook : hook.left(at);
    const QString where = at < 0 ? QString() : hook.mid(at + 1);
    if (where == QLatin1String("before")) {
        earlyThread->run([&] { attempt(name); });
        return survived();
    }
    if (where == QLatin1String("after")) {
        std::thread([&] { attempt(name); }).join();
        return survived();
    }
    if (name == QLatin1String("allocate")) {
        // Address space alone: the limit stops it long before the pages would be touched.
        std::vector<char *> blocks;
        for (;;)
            blocks.push_back(new char[std::size_t(256) << 20]);
    } else if (name.startsWith(QLatin1String("reserve"))) {
        // Address space of the size in MiB after the name, never touched: refused past the
        // helper's limit, and the helper goes on.
        const std::size_t length = std::size_t(name.mid(7).toLongLong()) << 20;
        void *block = ::mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return fail(ErrorCode::fileReadUnknown, QStringLiteral("The address space was refused."));
        ::munmap(block, length);
        return survived();
    } else if (name == QLatin1String("spin")) {
        volatile quint64 counter = 0;
        for (;;)
            counter = counter + 1;
    } else if (name == QLatin1String("crash")) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    attempt(name);
    return survived();
}
