#pragma once

#include "platform/filters/ColorChain.h"

namespace Filters {

// Saturation (0 grey, 1 unchanged, above 1 more colourful; a mix with the luma grey), then
// brightness (added to every component), then contrast (scaled about mid grey 0.5). Saturation 0
// gives the luma grey itself (the mix with weight 0 would only differ for infinite components).
struct ColorControls {
    double saturation = 1;
    double brightness = 0;
    double contrast = 1;

    struct Prepared {
        float s, b, k;
        FloatLanes bLanes, kLanes;
        StraightColor operator()(StraightColor c) const { return apply(c, s, b, k); }
        ColorLanes operator()(const ColorLanes &c) const { return apply(c, s, bLanes, kLanes); }
    };
    Prepared prepared() const
    {
        const float b = float(brightness), k = float(contrast);
        return {float(saturation), b, k, splat(b), splat(k)};
    }

    StraightColor operator()(StraightColor c) const
    {
        return apply(c, float(saturation), float(brightness), float(contrast));
    }

    // The same arithmetic for one pixel (StraightColor) or four (ColorLanes).
    template <typename Color, typename Value>
    static Color apply(const Color &in, float s, const Value &b, const Value &k)
    {
        Color c = in;
        if (s == 0.f) {
            // All three become the grey: one computation instead of three equal ones.
            const auto grey = (luma(c) + b - 0.5f) * k + 0.5f;
            c.r = c.g = c.b = grey;
            return c;
        }
        if (s != 1.f) {
            const auto grey = luma(c);
            c.r = grey + (c.r - grey) * s;
            c.g = grey + (c.g - grey) * s;
            c.b = grey + (c.b - grey) * s;
        }
        c.r = (c.r + b - 0.5f) * k + 0.5f;
        c.g = (c.g + b - 0.5f) * k + 0.5f;
        c.b = (c.b + b - 0.5f) * k + 0.5f;
        return c;
    }
    bool perChannel() const { return saturation == 1; }
    QImage apply(const QImage &image, const QRect &region) const { return applyColorChain(image, region, *this); }
};

} // namespace Filters
