#pragma once

#include "platform/filters/ColorChain.h"

#include <cmath>

namespace Filters {

// Each colour component reduced to `levels` evenly spaced values from 0 to 1 (equal-width bins,
// black and white both kept); fewer than 2 levels count as 2.
struct ColorPosterize {
    double levels = 6;

    StraightColor operator()(StraightColor c) const
    {
        const float n = float(levels >= 2 ? levels : 2);
        auto step = [&](float v) {
            const float bin = std::floor(clampUnit(v) * n);
            return (bin < n - 1.f ? bin : n - 1.f) / (n - 1.f);
        };
        return {step(c.r), step(c.g), step(c.b), c.a};
    }
    bool perChannel() const { return true; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
