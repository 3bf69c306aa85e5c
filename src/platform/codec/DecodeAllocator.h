#pragma once

// Where the decoders put the pixels of a large picture. By default the process's own memory;
// the decoder helper installs an allocator that places them straight into the memory it
// answers with, so that the picture is never copied on its way to the program.

#include <QImage>

#include <cstddef>

namespace DecodeAllocator {

// An uninitialised image of the size and 32-bit format asked for, or a null image to fall
// back on the process's own memory. Called from any decoding thread. `writtenFrom` is the
// byte of the image's memory the decoder writes first, on towards the end and then from the
// start (0 for a decoder that fills it from the top).
using Function = QImage (*)(int width, int height, QImage::Format format, std::size_t writtenFrom);

// Before the first decode; nullptr puts the default back.
void install(Function allocate);

} // namespace DecodeAllocator
