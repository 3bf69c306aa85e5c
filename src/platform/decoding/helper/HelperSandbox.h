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

// Closes every descriptor but stderr and the request socket; stdin and stdout read and write
// nothing.
void closeInheritedDescriptors(int socket);

// RLIMIT_AS and RLIMIT_CPU, soft and hard alike so that they cannot be raised again.
bool applyLimits(const Limits &limits);

// No new privileges, then the system-call filter: what the decoders use on this machine, with
// the whole process killed on anything else. False when the kernel offers no seccomp (the
// helper then runs unconfined, as it does when the program asks for no filter).
bool lockDown();

} // namespace HelperSandbox
