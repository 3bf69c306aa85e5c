#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

namespace Filters {

// Darkens the picture away from a centre. Within radius × (1 − falloff) of `center` nothing
// changes; beyond radius × (1 + falloff) every colour is multiplied by 1 − intensity; in between
// it eases smoothly. A negative intensity lightens instead. Coordinates are image coordinates
// (x right, y down, pixel edges on whole numbers; pixels are measured at their centres).
struct VignetteEffect {
    QPointF center;
    double radius = 150;
    double intensity = 1;
    double falloff = 0.5;

    // A region-sized result; null when the region misses the picture.
    QImage apply(const QImage &image, const QRect &region) const;
};

} // namespace Filters
