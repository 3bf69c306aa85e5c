#pragma once

#include <QImage>
#include <QRect>

namespace Filters {

// Sharpening: each colour moves away from its Gaussian-blurred neighbourhood (sigma `radius`)
// by `intensity` times the difference. The neighbourhood's colour is weighted by alpha, so a
// transparent surrounding adds no halo; alpha itself stays.
struct UnsharpMask {
    double radius = 2.5;
    double intensity = 0.5;

    // A region-sized result; null when the region misses the picture.
    QImage apply(const QImage &image, const QRect &region) const;
};

} // namespace Filters
