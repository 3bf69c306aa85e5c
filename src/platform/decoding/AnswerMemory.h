#pragma once

// The decoder helper's side of a large answer: the decoders write a picture's pixels straight
// into a memory file of its own, which then becomes the answer (its size grown for the fields
// that follow the pixels, then sealed), so a picture is never copied on its way to the program.

#include "platform/decoding/SealedMemory.h"

#include <QImage>

#include <optional>

namespace AnswerMemory {

// An uninitialised image whose pixels lie at the start of a new memory file, mapped writable
// and shared, its pages faulted in ahead of the decoder on threads of their own, from the byte
// `writtenFrom` on and then from the start. A null image when the system refuses (the decoder
// then uses memory of its own). The mapping goes when the last QImage on it is destroyed or
// detaches.
QImage allocate(int width, int height, QImage::Format format, std::size_t writtenFrom = 0);

// Makes allocate() the decoders' allocator for large pictures.
void install();

// The memory file under an image made by allocate(), taken out of it (its pixels stay mapped
// until the last QImage on them goes); none for any other image, or when it was taken before.
std::optional<UniqueFd> take(const QImage &image);

// Whether a mapping made by allocate() is still there: true until the last QImage on the
// pixels `bits` is gone.
bool isMapped(const uchar *bits);

} // namespace AnswerMemory
