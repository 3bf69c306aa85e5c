#pragma once

#include "platform/filters/ColorChain.h"

#include <cmath>

namespace Filters {

// Each colour component raised to `power` (above 1 darkens the midtones, below 1 lightens them).
struct GammaAdjust {
    double power = 1;

    StraightColor operator()(StraightColor c) const
    {
        if (power == 1)
            return c;
        const float p = float(power);
        auto curve = [&](float v) { return v > 0.f ? std::pow(v, p) : 0.f; };
        return {curve(c.r), curve(c.g), curve(c.b), c.a};
    }
    bool perChannel() const { return true; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
