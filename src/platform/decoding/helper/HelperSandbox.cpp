#include "HelperSandbox.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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
    return applied;
}

bool lockDown()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // KILL_PROCESS, not KILL: a decoder whose worker thread alone died could hang or go on.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    // What a request's road uses on this machine (strace -f over the helper decoding every
    // kind of picture, the hostile ones under tests/data included, and reading videos of every
    // codec FFmpeg decodes here): the socket and the memory files, pread64 and newfstatat on a
    // video's descriptor, the allocator, the threads of libheif, libde265, FFmpeg's decoders
    // (sched_getaffinity counts its cores) and Qt's pool, and ending; sigaltstack for the
    // address sanitizer's runtime, which sets one up on the decode road. FFmpeg opens nothing
    // lazily on that road (no warm-up needed for it), and the frame's memory cap comes with the
    // request, so nothing asks the system for its memory size (sysinfo) once the filter is on.
    static const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64),
        SCMP_SYS(lseek), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(close), SCMP_SYS(fstat),
        SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
        SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(futex), SCMP_SYS(memfd_create), SCMP_SYS(ftruncate),
        SCMP_SYS(fcntl), SCMP_SYS(clone3), SCMP_SYS(clone), SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
        SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getrandom), SCMP_SYS(restart_syscall),
        SCMP_SYS(exit), SCMP_SYS(exit_group),
    };
    bool ok = true;
    for (const int call : allowed)
        ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0 && ok;
#ifdef KOLVANE_UNDEFINED_SANITIZER
    // Only in builds under the undefined-behaviour sanitizer: its check of a polymorphic
    // object's type first asks whether the object's memory is readable by writing it into a pipe.
    ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(pipe2), 0) == 0 && ok;
#endif
    // The first argument equal to a value (SCMP_A0 spelt without its C compound literal).
    const auto firstArgumentIs = [](scmp_datum_t value) {
        scmp_arg_cmp compare{};
        compare.arg = 0;
        compare.op = SCMP_CMP_EQ;
        compare.datum_a = value;
        return compare;
    };
    // Threads name themselves; nothing else of prctl.
    ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, firstArgumentIs(PR_SET_NAME)) == 0 && ok;
    // abort() signals its own process, never another.
    ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, firstArgumentIs(scmp_datum_t(::getpid()))) == 0
        && ok;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace HelperSandbox
