#pragma once

#include "platform/filters/ColorChain.h"

#include <algorithm>
#include <array>

namespace Filters {

// Every component limited to [minComponents, maxComponents] (r, g, b, a); the defaults are 0 and 1.
struct ColorClamp {
    using Vector = std::array<double, 4>;
    Vector minComponents{0, 0, 0, 0};
    Vector maxComponents{1, 1, 1, 1};

    StraightColor operator()(StraightColor c) const
    {
        auto limit = [&](float v, int i) {
            const float lo = float(minComponents[i]), hi = float(maxComponents[i]);
            return v < lo ? lo : (v > hi ? hi : v);
        };
        return {limit(c.r, 0), limit(c.g, 1), limit(c.b, 2), limit(c.a, 3)};
    }
    bool perChannel() const { return minComponents[3] <= 0 && maxComponents[3] >= 1; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
