/*
 * Limits straight colour components inside a colour chain, in three forms that must agree: on the
 * plain settings, on single-precision copies for one pixel, and on lanes for a group. prepared
 * converts the double limits once, so the pixel loop only compares. Alpha is limited like the
 * colours.
 */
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
            // Both comparisons are false for NaN, so it passes through.
            return v < lo ? lo : (v > hi ? hi : v);
        };
        return {limit(c.r, 0), limit(c.g, 1), limit(c.b, 2), limit(c.a, 3)};
    }
    struct Prepared {
        std::array<float, 4> lo, hi;
        std::array<FloatLanes, 4> loLanes, hiLanes;  // the same, each in every lane
        StraightColor operator()(StraightColor c) const
        {
            auto limit = [&](float v, int i) { return v < lo[std::size_t(i)] ? lo[std::size_t(i)] : (v > hi[std::size_t(i)] ? hi[std::size_t(i)] : v); };
            return {limit(c.r, 0), limit(c.g, 1), limit(c.b, 2), limit(c.a, 3)};
        }
        ColorLanes operator()(const ColorLanes &c) const
        {
            // With lo ≤ hi the nested choice is max(lo, min(hi, v)), NaN kept as the scalar code keeps it.
            ColorLanes out = c;
            FloatLanes *const components[4] = {&out.r, &out.g, &out.b, &out.a};
            for (std::size_t i = 0; i < 4; ++i) {
                FloatLanes &v = *components[i];
                // With lo above hi the two forms differ: for lo 0.8, hi 0.2 and v 0.9 the scalar
                // choice gives 0.2 but max/min would give 0.8, so select repeats the scalar order.
                if (lo[i] <= hi[i])
                    v = maxLanes(loLanes[i], minLanes(hiLanes[i], v));
                else
                    v = select(v < loLanes[i], loLanes[i], select(v > hiLanes[i], hiLanes[i], v));
            }
            return out;
        }
    };
    Prepared prepared() const
    {
        Prepared p{};
        for (std::size_t i = 0; i < 4; ++i) {
            p.lo[i] = float(minComponents[i]);
            p.hi[i] = float(maxComponents[i]);
            p.loLanes[i] = splat(p.lo[i]);
            p.hiLanes[i] = splat(p.hi[i]);
        }
        return p;
    }
    // The chain's table path writes alpha 255 for opaque pixels, so it must be ruled out when the
    // limits could alter alpha; a maximum of 0.5 gives false.
    bool perChannel() const { return minComponents[3] <= 0 && maxComponents[3] >= 1; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
