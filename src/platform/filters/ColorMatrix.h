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
    // Single precision; a matrix that only scales and offsets r, g and b and keeps alpha skips the
    // products with zero (which could only change the sign of a zero).
    struct Prepared {
        std::array<float, 20> m;  // four rows of (r, g, b, a, bias)
        std::array<FloatLanes, 20> lanes;  // the same, each in every lane
        bool diagonal = false;
        StraightColor operator()(StraightColor c) const
        {
            if (diagonal)
                return {m[0] * c.r + m[4], m[6] * c.g + m[9], m[12] * c.b + m[14], c.a};
            auto row = [&](int i) {
                const float *v = m.data() + i * 5;
                return v[0] * c.r + v[1] * c.g + v[2] * c.b + v[3] * c.a + v[4];
            };
            return {row(0), row(1), row(2), row(3)};
        }
        ColorLanes operator()(const ColorLanes &c) const
        {
            const FloatLanes *l = lanes.data();
            if (diagonal)
                return {l[0] * c.r + l[4], l[6] * c.g + l[9], l[12] * c.b + l[14], c.a};
            ColorLanes out;
            FloatLanes *const components[4] = {&out.r, &out.g, &out.b, &out.a};
            for (int i = 0; i < 4; ++i) {
                const FloatLanes *v = l + i * 5;
                *components[i] = v[0] * c.r + v[1] * c.g + v[2] * c.b + v[3] * c.a + v[4];
            }
            return out;
        }
    };
    Prepared prepared() const
    {
        Prepared p{};
        const Vector *rows[4] = {&rVector, &gVector, &bVector, &aVector};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                p.m[std::size_t(i * 5 + j)] = float((*rows[i])[std::size_t(j)]);
            p.m[std::size_t(i * 5 + 4)] = float(biasVector[std::size_t(i)]);
        }
        for (std::size_t i = 0; i < 20; ++i)
            p.lanes[i] = splat(p.m[i]);
        p.diagonal = perChannel();
        return p;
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
