#pragma once

#include <cstddef>

// Memory the program has just allocated and is about to fill whole: a canvas-size bitmap.
namespace FreshMemory {

// Sets `size` bytes at `data` to zero, first asking the kernel for the block's whole pages in
// one call: the first touch of a fresh page costs a trap, an allocation and a zeroing, which a
// plain fill pays a page after the other. Blocks of their own on several threads at once clear
// a large bitmap in a fraction of the time one thread takes (45 ms for 24 MP here).
void zero(void *data, std::size_t size);

} // namespace FreshMemory
