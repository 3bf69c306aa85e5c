#pragma once

#include <QImage>
#include <QRect>

namespace Filters {

// Gaussian blur of the premultiplied picture with its edges clamped (pixels beyond the border
// repeat the border ones), so a flat picture stays flat up to its edges. Pixels of the whole
// picture around the region feed the result, which covers the region only.
//
// Small sigmas use a sampled, normalised kernel (for sigma under 1 its width is corrected so the
// discrete kernel's variance is sigma², where sampling alone would come out narrow); larger ones
// a fourth-order recursive filter (Deriche) whose cost does not grow with sigma.
struct GaussianBlur {
    enum class Method { automatic, sampledKernel, recursive };

    double sigma = 0;
    Method method = Method::automatic;

    // At and above this sigma the automatic method is the recursive filter.
    static constexpr double recursiveFrom = 6.0;

    // A region-sized result; null when the region misses the picture. A sigma that is not
    // positive and finite leaves the pixels as they are; very large ones are limited to 2000.
    QImage apply(const QImage &image, const QRect &region) const;
};

} // namespace Filters
