#pragma once

#include <QImage>
#include <QRect>

namespace Filters {

// Our automatic enhancement: levels from the luma histogram (the darkest and lightest half per
// cent of the visible pixels become black and white, never stretching by more than about 1.6),
// then a gentle saturation lift that is largest for dull pictures and none for vivid ones.
struct AutoEnhance {
    double black = 0;       // 0 to 1
    double white = 1;
    double saturation = 1;  // 1 to 1.15

    // The settings for the region of the picture (alpha-weighted; no change without visible pixels).
    static AutoEnhance analyse(const QImage &image, const QRect &region);

    // A region-sized result with these settings; null when the region misses the picture.
    QImage apply(const QImage &image, const QRect &region) const;

    bool operator==(const AutoEnhance &) const = default;
};

} // namespace Filters
