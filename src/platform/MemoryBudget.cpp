/*
 * Works out a byte budget afresh on each call: half of physical memory, lowered by an atomic
 * process-wide cap and the soft resource limits, then raised to a floor.
 */
#include "platform/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace MemoryBudget {

qint64 physicalBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(4) << 30;  // not known: a small machine's share
    return qint64(pages) * qint64(pageSize);
}

namespace {

std::atomic<qint64> processCap{0};

} // namespace

void setCap(qint64 cap)
{
    processCap = std::max<qint64>(0, cap);
}

qint64 bytes()
{
    qint64 budget = physicalBytes() / 2;
    if (const qint64 cap = processCap.load(); cap > 0)
        budget = std::min(budget, cap);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            budget = std::min<qint64>(budget, qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(INT64_MAX))));
    }
    // The floor is applied last, so it wins over the cap and the limits: a cap of 1 MiB still
    // gives 64 MiB.
    return std::max<qint64>(budget, qint64(64) << 20);
}

} // namespace MemoryBudget
