#pragma once

#include "platform/filters/ColorChain.h"

namespace Filters {

// A mix of the colour with its sepia toning: intensity 0 leaves it, 1 is full sepia.
struct SepiaTone {
    double intensity = 1;

    StraightColor operator()(StraightColor c) const
    {
        const float t = float(intensity);
        const float r = 0.393f * c.r + 0.769f * c.g + 0.189f * c.b;
        const float g = 0.349f * c.r + 0.686f * c.g + 0.168f * c.b;
        const float b = 0.272f * c.r + 0.534f * c.g + 0.131f * c.b;
        return {c.r + (r - c.r) * t, c.g + (g - c.g) * t, c.b + (b - c.b) * t, c.a};
    }
    bool perChannel() const { return intensity == 0; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
