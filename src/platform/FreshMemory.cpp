#include "platform/FreshMemory.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace FreshMemory {

void populate(void *data, std::size_t size)
{
    constexpr std::uintptr_t pageSize = 4096;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    // The whole pages inside the block only: the pages around it may belong to others.
    const std::uintptr_t start = (first + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (first + size) / pageSize * pageSize;
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
}

void zero(void *data, std::size_t size)
{
    populate(data, size);
    std::memset(data, 0, size);
}

} // namespace FreshMemory
