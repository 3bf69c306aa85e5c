#include "platform/FreshMemory.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace FreshMemory {

void zero(void *data, std::size_t size)
{
    constexpr std::uintptr_t pageSize = 4096;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    // Advice on the whole pages inside the block only: a failure costs time, nothing else.
    const std::uintptr_t start = (first + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (first + size) / pageSize * pageSize;
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
    std::memset(data, 0, size);
}

} // namespace FreshMemory
