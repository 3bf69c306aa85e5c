#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

// Writing pixels into a layer bitmap through coverage masks (Grayscale8, the bitmap's size,
// memory row 0 at the top): a mask byte of 128 blends half-way, as the selection's antialiased
// edges need. Bitmaps are premultiplied RGBA8888.
namespace RegionBlend {

// `piece` copied into `destination` with its top-left pixel at `at` (image coordinates), moved
// towards by the coverage of `mask` where one is given. Parts outside the bitmap are dropped.
void copyThroughMask(QImage &destination, const QImage &piece, QPoint at, const QImage *mask);

// Every pixel painted with `color` by the coverage of `mask` and `second` (multiplied; either
// may be absent): laid over the old pixels, or erasing them when the alpha is exactly 0.
void fillThroughMasks(QImage &destination, const QColor &color, const QImage *mask, const QImage *second);

} // namespace RegionBlend
