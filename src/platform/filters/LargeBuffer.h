#pragma once

#include <QImage>

#include <cstddef>
#include <memory>

namespace Filters {

// Memory for whole-picture working buffers, asked for in huge pages where the system offers them:
// the vertical passes walk a picture column-wise, one row stride per step, and with small pages
// nearly every step is a TLB miss.
struct LargeBuffer {
    struct Free {
        void operator()(void *p) const;
    };
    using Pointer = std::unique_ptr<void, Free>;

    // Uninitialised; null when the memory cannot be had.
    static Pointer allocate(std::size_t bytes);

    // A premultiplied RGBA picture on such memory (uninitialised), owning it; null on failure.
    static QImage image(int width, int height);
};

} // namespace Filters
