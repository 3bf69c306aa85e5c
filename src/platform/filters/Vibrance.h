#pragma once

#include "platform/filters/ColorChain.h"

#include <algorithm>

namespace Filters {

// Saturation changed by `amount` (−1 to 1) in proportion to how dull a colour is: greyish colours
// move most, already vivid ones hardly at all, so skin and skies do not clip.
struct Vibrance {
    double amount = 0;

    StraightColor operator()(StraightColor c) const
    {
        const float chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
        const float s = 1.f + float(amount) * (1.f - clampUnit(chroma));
        const float grey = luma(c);
        return {grey + (c.r - grey) * s, grey + (c.g - grey) * s, grey + (c.b - grey) * s, c.a};
    }
    bool perChannel() const { return amount == 0; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
