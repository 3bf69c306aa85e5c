#include "HelperSandbox.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <initializer_list>

#ifdef KOLVANE_SANITIZER_BUILD
#include <sanitizer/common_interface_defs.h>
#endif

namespace HelperSandbox {

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

void closeInheritedDescriptors(int socket)
{
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        if (nothing > STDERR_FILENO && nothing != socket)
            ::close(nothing);
    }
    for (int fd = STDERR_FILENO + 1; fd < socket; ++fd)
        ::close(fd);
    ::syscall(SYS_close_range, unsigned(socket + 1), ~0u, 0u);
}

bool endWithParent(qint64 parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return false;
    // A parent that ended before the request took effect left this process to another one.
    return qint64(::getppid()) == parent;
}

namespace {

// The tasks (threads included) the system runs now: the fourth field of /proc/loadavg,
// "running/total". At least as many as the user's own.
long tasksRunningNow()
{
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    const char *slash = std::strchr(text, '/');
    return slash ? std::strtol(slash + 1, nullptr, 10) : -1;
}

} // namespace

bool applyLimits(const Limits &limits)
{
    bool applied = true;
    if (limits.addressSpace > 0 && !underSanitizer()) {
        const rlimit space{rlim_t(limits.addressSpace), rlim_t(limits.addressSpace)};
        applied = ::setrlimit(RLIMIT_AS, &space) == 0 && applied;
    }
    if (limits.cpuSeconds > 0) {
        // SIGXCPU at the soft limit ends the helper; SIGKILL a second later if it is caught.
        const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
        applied = ::setrlimit(RLIMIT_CPU, &cpu) == 0 && applied;
    }
    if (const long tasks = tasksRunningNow(); tasks > 0) {
        rlimit processes{};
        if (::getrlimit(RLIMIT_NPROC, &processes) == 0) {
            const rlim_t bound = rlim_t(tasks) + rlim_t(taskHeadroom);
            if (processes.rlim_max == RLIM_INFINITY || processes.rlim_max > bound)
                processes.rlim_max = bound;
            processes.rlim_cur = std::min(processes.rlim_cur, processes.rlim_max);
            processes.rlim_max = processes.rlim_cur;
            applied = ::setrlimit(RLIMIT_NPROC, &processes) == 0 && applied;
        }
    }
    return applied;
}

namespace {

// One argument compared (SCMP_A0 and the like spelt without their C compound literals).
scmp_arg_cmp argument(unsigned index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
    scmp_arg_cmp compare{};
    compare.arg = index;
    compare.op = op;
    compare.datum_a = a;
    compare.datum_b = b;
    return compare;
}

// The flags glibc's pthread_create passes to clone: a thread in this process, sharing its
// memory, files, folder and signal handlers, never a new process or namespace.
constexpr scmp_datum_t threadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD
    | CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

} // namespace

LockDown lockDown()
{
#ifdef KOLVANE_SANITIZER_BUILD
    // The sanitizer's runtime takes what its reports need while it still can: its copy of
    // /proc/self/maps above all.
    __sanitizer_sandbox_on_notify(nullptr);
#endif
    // No filters at all in this kernel (or this container): unconfined.
    if (seccomp_api_get() == 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return LockDown::unavailable;
    // KILL_PROCESS, not KILL: a decoder whose worker thread alone died could hang or go on.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return LockDown::unavailable;
    // A call of another architecture's table (int 0x80 from this 64-bit process) ends the whole
    // process too, not only its thread; and the filter goes on every thread at once or on none.
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0 && ok;
    const auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> rule = {}) {
        ok = seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, unsigned(rule.size()), rule.begin()) == 0 && ok;
    };
    const scmp_datum_t self = scmp_datum_t(::getpid());

    // What a request's road uses on this machine, found with strace -f over the helper decoding
    // every kind of picture (the hostile files under tests/data included), reading videos of
    // every codec FFmpeg decodes here, and idling past every library's lazy timer; each call
    // with why it is needed. Everything else ends the process: open, socket, connect, execve,
    // fork, a clone of anything but a thread, unshare, ptrace, kill, ioctl (the road uses
    // none), and any call through the 32-bit table.
    //
    // The request socket (descriptor 3): requests with the file's memory come in, answers with
    // theirs go out.
    allow(SCMP_SYS(recvmsg));
    allow(SCMP_SYS(sendmsg));
    // The libraries' warnings on stderr (a pipe the program logs).
    allow(SCMP_SYS(write));
    // A video is read where it lies, with pread on the descriptor the program passed; the
    // size of a request's memory and of a video comes from fstat (newfstatat on the
    // descriptor).
    allow(SCMP_SYS(pread64));
    allow(SCMP_SYS(newfstatat));
    // Qt's MIME database, which the sniffer asks about bytes of no type it knows, looks at its
    // folders again 5 s after its last look: statx of each folder and whether its package
    // file exists. These tell only whether a path exists, as newfstatat on a path would.
    allow(SCMP_SYS(statx));
    allow(SCMP_SYS(access), {argument(1, SCMP_CMP_EQ, F_OK)});
    // Closing what it received and the event descriptors of threads that end.
    allow(SCMP_SYS(close));
    // A new Qt thread's event dispatcher makes its wake-up descriptor (Qt's pool lets its
    // threads go after 30 s idle and starts new ones for the next large conversion).
    allow(SCMP_SYS(eventfd2));
    // The answer's memory: a memfd grown to the picture's size and sealed.
    allow(SCMP_SYS(memfd_create));
    allow(SCMP_SYS(ftruncate));
    // fcntl only for what may be done with its own descriptors: the memory's seals (all the
    // road uses), close-on-exec and status flags read and set (never O_ASYNC, which with an
    // owner would signal another process), a duplicate above a number. Never F_SETOWN,
    // F_SETSIG, F_SETLEASE, F_NOTIFY or a lock.
    for (const int command : {F_GET_SEALS, F_ADD_SEALS, F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC})
        allow(SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, scmp_datum_t(command))});
    allow(SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_SETFL), argument(2, SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
    // The allocator and the decoders' buffers (mremap: realloc of a large block), the mapped
    // request and answer, thread stacks and their guard pages.
    allow(SCMP_SYS(mmap));
    allow(SCMP_SYS(munmap));
    allow(SCMP_SYS(mremap));
    allow(SCMP_SYS(mprotect));
    allow(SCMP_SYS(madvise));
    allow(SCMP_SYS(brk));
    // Threads of libheif, libde265, dav1d, FFmpeg's decoders and Qt's pool: a thread of this
    // process and nothing else. The kernel reads the low 32 bits of the flags (the exit signal
    // among them, which a thread leaves 0), and those must be exactly a thread's. clone3,
    // whose flags lie in memory the filter cannot read, is refused as unknown, and glibc falls
    // back to clone.
    allow(SCMP_SYS(clone), {argument(0, SCMP_CMP_MASKED_EQ, 0xffffffffu, threadFlags)});
    ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 && ok;
    // What a new thread sets up (its robust-futex list, restartable sequences, a signal mask
    // around its start) and how threads wait for each other, yield under contention and end.
    allow(SCMP_SYS(set_robust_list));
    allow(SCMP_SYS(rseq));
    allow(SCMP_SYS(rt_sigprocmask));
    allow(SCMP_SYS(futex));
    allow(SCMP_SYS(sched_yield));
    allow(SCMP_SYS(exit));
    allow(SCMP_SYS(exit_group));
    // Threads name themselves; nothing else of prctl.
    allow(SCMP_SYS(prctl), {argument(0, SCMP_CMP_EQ, PR_SET_NAME)});
    // The decoders count the cores they may use, of this process only.
    allow(SCMP_SYS(sched_getaffinity), {argument(0, SCMP_CMP_EQ, 0)});
    allow(SCMP_SYS(sched_getaffinity), {argument(0, SCMP_CMP_EQ, self)});
    // abort() (a library's failed assertion) signals its own process, never another.
    allow(SCMP_SYS(tgkill), {argument(0, SCMP_CMP_EQ, self)});
    allow(SCMP_SYS(getpid));
    allow(SCMP_SYS(gettid));
    // Clocks of this process: its own CPU time, which each answer reports, and the system's
    // (realtime, monotonic, boot time and their coarse and raw forms, read through the vDSO
    // but by a call where the clock source has none); never another process's or thread's CPU
    // clock, whose ids are negative. Sleeps, and the restart of one a signal cut short.
    allow(SCMP_SYS(clock_gettime), {argument(0, SCMP_CMP_LE, CLOCK_TAI)});
    allow(SCMP_SYS(clock_nanosleep), {argument(0, SCMP_CMP_LE, CLOCK_TAI)});
    allow(SCMP_SYS(nanosleep));
    allow(SCMP_SYS(restart_syscall));
    // Random bytes (the allocator's and hash tables' seeds).
    allow(SCMP_SYS(getrandom));
#ifdef KOLVANE_UNDEFINED_SANITIZER
    // Only in builds under the undefined-behaviour sanitizer: its check of a polymorphic
    // object's type first asks whether the object's memory is readable by writing it into a pipe.
    allow(SCMP_SYS(pipe2));
#endif
#ifdef KOLVANE_SANITIZER_BUILD
    // Only in the sanitizer builds: the runtime's alternate signal stack on each new thread,
    // its signal handlers (installed, run and returned from) and abort's reset of SIGABRT's.
    allow(SCMP_SYS(sigaltstack));
    allow(SCMP_SYS(rt_sigaction));
    allow(SCMP_SYS(rt_sigreturn));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The address and thread sanitizers' runtimes ask each new thread's attributes, and glibc
    // then its affinity by its thread id, which a rule cannot tell from another process's id.
    allow(SCMP_SYS(sched_getaffinity));
#endif
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's runtime answers fstat with the old fstat call, not newfstatat.
    allow(SCMP_SYS(fstat));
#endif
    // A report lists the modules of the stack's frames from /proc/self/maps, opened with the
    // runtime's own open call: refused, it falls back to the copy the runtime took before the
    // filter (taken in lockDown); the runtime writes its report to stderr.
    ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 0) == 0 && ok;
#endif
    if (!ok) {
        seccomp_release(filter);
        return LockDown::failed;
    }
    // The kernel offers filters (checked above): a load that fails is a thread that could not
    // take it (it had one of its own), or a filter the kernel refused.
    const int loaded = seccomp_load(filter);
    seccomp_release(filter);
    return loaded == 0 ? LockDown::locked : LockDown::failed;
}

} // namespace HelperSandbox
