#include "platform/filters/TemperatureAndTint.h"

#include <algorithm>
#include <cmath>

namespace Filters {

namespace {

struct Uv {
    double u, v;
};

// Chromaticity of a Planckian radiator (Kim et al.'s cubic fit, 1667 K to 25000 K) in CIE 1960 uv.
Uv planckian(double kelvin)
{
    const double t = std::clamp(kelvin, 1667.0, 25000.0);
    const double t2 = t * t, t3 = t2 * t;
    const double x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                               : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (t <= 2222)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    const double d = -2 * x + 12 * y + 3;
    return {4 * x / d, 6 * y / d};
}

// Linear sRGB of the white point (Y = 1).
std::array<double, 3> whiteRgb(const TemperatureAndTint::WhitePoint &w)
{
    const double kelvin = std::isfinite(w.temperature) ? w.temperature : 6500;
    const double tint = std::isfinite(w.tint) ? std::clamp(w.tint, -300.0, 300.0) : 0;
    Uv p = planckian(kelvin);
    // Perpendicular to the locus, pointing below it (towards magenta) for a positive tint.
    const Uv a = planckian(kelvin - 10), b = planckian(kelvin + 10);
    double du = b.u - a.u, dv = b.v - a.v;
    const double len = std::hypot(du, dv);
    if (len > 0) {
        du /= len;
        dv /= len;
    }
    const double offset = tint / 3000;
    // Walked hotter, the locus runs towards lower u and v; (−dv, du) then points to lower v.
    p.u -= dv * offset;
    p.v += du * offset;
    const double d = 2 * p.u - 8 * p.v + 4;
    const double x = 3 * p.u / d, y = 2 * p.v / d;
    const double X = x / y, Y = 1, Z = (1 - x - y) / y;
    return {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
            0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
}

} // namespace

TemperatureAndTint::TemperatureAndTint(WhitePoint neutral, WhitePoint targetNeutral)
{
    if (neutral.temperature == targetNeutral.temperature && neutral.tint == targetNeutral.tint)
        return;  // exactly no change
    const auto from = whiteRgb(neutral), to = whiteRgb(targetNeutral);
    std::array<double, 3> g{};
    for (int i = 0; i < 3; ++i)
        g[i] = std::max(to[i], 1e-4) / std::max(from[i], 1e-4);
    const double luma = 0.2126 * g[0] + 0.7152 * g[1] + 0.0722 * g[2];
    for (int i = 0; i < 3; ++i) {
        // The gains are ratios of light; the kernels work on stored (gamma-encoded) values.
        gain[i] = float(std::pow(g[i] / luma, 1 / 2.2));
    }
}

} // namespace Filters
