/*
 * Converts between QColor and hue, saturation, brightness and alpha in floating point, so that a
 * colour survives the way there and back.
 */
#include "controls/HsvColor.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN and infinity count as 0.
double unit(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace

// Example: (0.2, 0.4, 0.8) has high 0.8 and delta 0.6, so saturation is 0.75; blue is highest, so
// hue is (−0.333 + 4) / 6 = 0.611.
HsvColor HsvColor::of(const QColor &color)
{
    const QColor srgb = color.spec() == QColor::Rgb ? color : color.toRgb();
    float r = 0, g = 0, b = 0, a = 1;
    srgb.getRgbF(&r, &g, &b, &a);
    const double red = r, green = g, blue = b;
    const double high = std::max({red, green, blue});
    const double low = std::min({red, green, blue});
    const double delta = high - low;
    HsvColor hsv;
    hsv.brightness = high;
    hsv.saturation = high > 0 ? delta / high : 0;
    hsv.alpha = a;
    if (delta <= 0) {
        hsv.hue = -1;
        return hsv;
    }
    double h;
    if (high == red)
        h = std::fmod((green - blue) / delta, 6.0);
    else if (high == green)
        h = (blue - red) / delta + 2;
    else
        h = (red - green) / delta + 4;
    h /= 6;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives −0.083, which becomes 0.917.
    if (h < 0)
        h += 1;
    hsv.hue = h >= 1 ? 0 : h;
    return hsv;
}

QColor HsvColor::color() const
{
    double h = std::isfinite(hue) && hue > 0 ? hue - std::floor(hue) : 0;
    const double s = unit(saturation);
    const double v = unit(brightness);
    h *= 6;
    const int sector = std::min(5, int(h));
    const double f = h - sector;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
    }
    return QColor::fromRgbF(float(r), float(g), float(b), float(unit(alpha)));
}
