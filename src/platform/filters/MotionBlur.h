#pragma once

#include <QImage>
#include <QRect>

namespace Filters {

// The blur of a camera moving along a line: every pixel becomes the average of the pixels within
// `radius` of it in both directions along `angle` (radians, counter-clockwise from the x axis in
// canvas coordinates, where y points up), with the edges clamped. Runs on premultiplied values
// with running sums along digital lines, so its cost does not grow with the radius.
struct MotionBlur {
    double radius = 20;
    double angle = 0;

    // A region-sized result; null when the region misses the picture. A radius that is not
    // positive and finite leaves the pixels as they are.
    QImage apply(const QImage &image, const QRect &region) const;
};

} // namespace Filters
