#pragma once

#include "platform/filters/ColorChain.h"

namespace Filters {

// Saturation (0 grey, 1 unchanged, above 1 more colourful; a mix with the luma grey), then
// brightness (added to every component), then contrast (scaled about mid grey 0.5).
struct ColorControls {
    double saturation = 1;
    double brightness = 0;
    double contrast = 1;

    struct Prepared {
        float s, b, k;
        StraightColor operator()(StraightColor c) const { return apply(c, s, b, k); }
    };
    Prepared prepared() const { return {float(saturation), float(brightness), float(contrast)}; }

    StraightColor operator()(StraightColor c) const
    {
        return apply(c, float(saturation), float(brightness), float(contrast));
    }

    static StraightColor apply(StraightColor c, float s, float b, float k)
    {
        if (s != 1.f) {
            const float grey = luma(c);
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
