#pragma once

#include "platform/filters/ColorChain.h"

#include <array>

namespace Filters {

// Each output component is the dot product of its vector with (r, g, b, a), plus its bias: the
// straight colour goes in, so a half-transparent pixel is treated like an opaque one.
struct ColorMatrix {
    using Vector = std::array<double, 4>;
    Vector rVector{1, 0, 0, 0};
    Vector gVector{0, 1, 0, 0};
    Vector bVector{0, 0, 1, 0};
    Vector aVector{0, 0, 0, 1};
    Vector biasVector{0, 0, 0, 0};

    StraightColor operator()(StraightColor c) const
    {
        auto dot = [&](const Vector &v, double bias) {
            return float(v[0]) * c.r + float(v[1]) * c.g + float(v[2]) * c.b + float(v[3]) * c.a + float(bias);
        };
        return {dot(rVector, biasVector[0]), dot(gVector, biasVector[1]), dot(bVector, biasVector[2]),
                dot(aVector, biasVector[3])};
    }
    bool perChannel() const
    {
        return rVector[1] == 0 && rVector[2] == 0 && rVector[3] == 0 && gVector[0] == 0 && gVector[2] == 0
            && gVector[3] == 0 && bVector[0] == 0 && bVector[1] == 0 && bVector[3] == 0
            && aVector == Vector{0, 0, 0, 1} && biasVector[3] == 0;
    }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
