#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

namespace Filters {

// Film grain over the region, the same bit for bit on every run and machine: a SplitMix64
// generator started afresh on every call, pixels visited row by row from the top, fully
// transparent pixels taking no draw. `amount` and `color` are fractions (0 to 1): the grain's
// strength, and how much of it differs per channel rather than being one grey delta. Works on
// the premultiplied bytes, each delta scaled by alpha, so a channel never passes its alpha.
struct Noise {
    double amount = 0.2;
    double color = 0;

    static constexpr std::uint64_t seed = 0x9E3779B97F4A7C15ull;

    // A region-sized copy with the grain added; null when the region misses the picture. A
    // non-finite amount or colour adds nothing.
    QImage apply(const QImage &image, const QRect &region) const;

    // The generator's draw number `index` (0 for the first after the seed), in [0, 1).
    static double draw(std::uint64_t index);
};

} // namespace Filters
