#pragma once

#include <QImage>

#include <cstddef>
#include <memory>

// Pixels that lie in a private, read-only mapping of a file nobody may change (a decoder's
// sealed answer). An image that has become the only owner of such pixels can be written in
// place: the pages are made writable, and the kernel copies each one into this process's own
// memory the first time it is written, so an edit costs the pages it touches while the file
// keeps what it held. A write that would touch every page copies the picture once instead and
// lets the mapping go.
namespace MappedPixels {

// Registers the private, read-only mapping [data, data + size), kept mapped by `owner`.
void add(const uchar *data, std::size_t size, std::weak_ptr<const void> owner);
// Before the mapping at `data` goes.
void remove(const uchar *data);

// Whether the image's pixels lie in a registered mapping.
bool holds(const QImage &image);

// When `image` is the only owner of its pixels, which start on a page of a registered mapping
// and lie inside it: turns it into a writable image over the same pages, holding the mapping
// as the old one did. True when the image can be written in place (also when it already could);
// false, the image untouched, for any other image, which a write copies as usual.
bool makeWritableInPlace(QImage &image);

} // namespace MappedPixels
