#pragma once

#include <QtGlobal>

// The helper's confinement, set up once, after the warm-up and before the first request.
namespace HelperSandbox {

struct Limits {
    qint64 addressSpace = 0;  // bytes; 0 sets none
    int cpuSeconds = 0;       // 0 sets none
};

// Whether this build runs under a sanitizer, whose runtime reserves shadow memory far past
// any address-space limit and opens files of its own when it reports.
bool underSanitizer();

// Asks the kernel to kill this process when its parent ends, then checks that `parent` (the
// id the program passed) is still the parent: false, and the process should end, when the
// program was already gone before the request took effect.
bool endWithParent(qint64 parent);

// Closes every descriptor but stderr and the request socket; stdin and stdout read and write
// nothing.
void closeInheritedDescriptors(int socket);

// RLIMIT_AS, RLIMIT_CPU and RLIMIT_NPROC, soft and hard alike so that they cannot be raised
// again. RLIMIT_NPROC counts every task of the user, threads included, and cannot tell a fork
// from a decoder's thread: it only bounds how many tasks a runaway helper adds to what the
// system runs now (the filter is what stops a fork), and root is exempt from it.
bool applyLimits(const Limits &limits);
// The tasks a helper may add to those running when it starts: the decoders' threads and more.
constexpr int taskHeadroom = 512;

// No new privileges, then the system-call filter, on every thread of the process at once:
// what the decoders use on this machine, with the whole process killed on anything else.
// Threads started later inherit it. False when the kernel offers no seccomp (the helper then
// runs unconfined, as it does when the program asks for no filter); the helper ends when the
// filter could not be put on every thread.
enum class LockDown { locked, unavailable, failed };
LockDown lockDown();

} // namespace HelperSandbox
