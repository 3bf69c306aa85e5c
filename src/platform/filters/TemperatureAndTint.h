#pragma once

#include "platform/filters/ColorChain.h"

#include <array>

namespace Filters {

// White balance. `neutral` is the light the picture shows as white, `targetNeutral` the light
// it should look as if taken under; each is (colour temperature in kelvin, tint). A lower target
// temperature warms the picture, a higher one cools it; a positive target tint moves it towards
// magenta, a negative one towards green. The two white points are found on the daylight locus in
// CIE 1960 uv (tint offsets perpendicular to it, 3000 tint units to 1 uv) and their ratio in sRGB
// is applied as a gain per channel, normalised to keep the luma of white.
class TemperatureAndTint {
public:
    struct WhitePoint {
        double temperature = 6500;
        double tint = 0;
    };
    TemperatureAndTint(WhitePoint neutral, WhitePoint targetNeutral);

    StraightColor operator()(StraightColor c) const { return {c.r * gain[0], c.g * gain[1], c.b * gain[2], c.a}; }
    bool perChannel() const { return true; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }

    const std::array<float, 3> &gains() const { return gain; }

private:
    std::array<float, 3> gain{1, 1, 1};
};

} // namespace Filters
