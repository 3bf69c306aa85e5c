/*
 * Inverts unpremultiplied components inside a colour chain, so 0.25 becomes 0.75 at whatever
 * alpha; the pixel and lane operators must keep the same arithmetic.
 */
#pragma once

#include "platform/filters/ColorChain.h"

namespace Filters {

// Each colour component becomes 1 − itself; alpha stays.
struct ColorInvert {
    StraightColor operator()(StraightColor c) const { return {1.f - c.r, 1.f - c.g, 1.f - c.b, c.a}; }
    ColorLanes operator()(const ColorLanes &c) const { return {1.f - c.r, 1.f - c.g, 1.f - c.b, c.a}; }
    bool perChannel() const { return true; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
