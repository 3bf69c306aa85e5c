#pragma once

#include "platform/filters/ColorChain.h"

#include <cmath>

namespace Filters {

// Every colour component multiplied by 2^ev (ev in stops).
struct ExposureAdjust {
    double ev = 0;

    StraightColor operator()(StraightColor c) const
    {
        const float gain = float(std::exp2(ev));
        return {c.r * gain, c.g * gain, c.b * gain, c.a};
    }
    bool perChannel() const { return true; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
