/*
 * Reads from /proc/self/statm how many pages the process maps and limits its address space to that
 * size plus the headroom.
 */
#include "support/ProcessLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace ProcessLimits {

bool capAddressSpaceAboveUse(quint64 headroom)
{
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    if (pages <= 0)
        return false;
    const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    // Lowers the hard limit too, so an unprivileged process cannot raise it again.
    const rlimit cap{used + rlim_t(headroom), used + rlim_t(headroom)};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

} // namespace ProcessLimits
