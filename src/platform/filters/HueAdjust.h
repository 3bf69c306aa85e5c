#pragma once

#include "platform/filters/ColorChain.h"

#include <array>

namespace Filters {

// Turns every colour about the grey axis by `angle` radians: at 2π/3 red becomes green, green
// blue and blue red; greys stay.
class HueAdjust {
public:
    explicit HueAdjust(double angle = 0);

    StraightColor operator()(StraightColor c) const
    {
        return {m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
                m[6] * c.r + m[7] * c.g + m[8] * c.b, c.a};
    }
    bool perChannel() const { return m[1] == 0 && m[2] == 0 && m[3] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 0; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }

private:
    std::array<float, 9> m{};
};

} // namespace Filters
