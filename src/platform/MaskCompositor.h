#pragma once

#include <QImage>
#include <QRect>

// Blending through an 8-bit coverage mask. QPainter clips are binary; a grey mask must blend by
// coverage (128 blends half-way), so masked paint goes into a temporary and comes back through
// here. Images are premultiplied RGBA8888 of one size; masks are Grayscale8 of the same size,
// memory row 0 at the top like the images.
namespace MaskCompositor {

enum class Op {
    copy,            // destination moves towards source by the coverage
    clear,           // destination loses the coverage
    sourceOver,      // source laid over destination, scaled by the coverage
    destinationOut,  // destination erased by source alpha × coverage
};

// Composites `source` into `destination` through `mask` (and, when given, a second mask
// multiplied with it), limited to `area` (default: everything). `source` is ignored for clear.
// Returns false (and changes nothing) when the sizes or formats do not match.
bool composite(QImage &destination, const QImage &source, const QImage &mask, Op op,
               const QImage *secondMask = nullptr, QRect area = QRect());

// The same without a source image, for clear.
bool clear(QImage &destination, const QImage &mask, const QImage *secondMask = nullptr,
           QRect area = QRect());

} // namespace MaskCompositor
