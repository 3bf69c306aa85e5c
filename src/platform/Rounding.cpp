/*
 * Converts floating-point numbers and rects to integer ones, giving nothing or a fallback when the
 * input is not finite or out of range. roundToInt builds on roundAway, and integralRectInside
 * clips what integralRect returns.
 */
#include "platform/Rounding.h"

#include <cmath>

namespace Rounding {

std::optional<std::int64_t> roundAway(double value, std::int64_t lo, std::int64_t hi)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double r = std::round(value);
    // Compare as doubles first: converting an out-of-range double to an integer is undefined.
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

int roundToInt(double value, int fallback)
{
    // The range is tested after rounding: 2147483647.4 still fits, while 2147483647.5 gives the
    // fallback.
    const auto r = roundAway(value, INT32_MIN, INT32_MAX);
    return r ? static_cast<int>(*r) : fallback;
}

double roundHalfAway(double value)
{
    return std::round(value);
}

bool isFinite(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

std::optional<QRect> integralRect(const QRectF &rect)
{
    if (!isFinite(rect))
        return std::nullopt;
    // A negative width or height is turned around first, so that left and top are the smaller
    // edges.
    const QRectF r = rect.normalized();
    const double x0 = std::floor(r.left());
    const double y0 = std::floor(r.top());
    // Edges move outwards: x 1.2 with width 2.5 covers 1 to 4. A zero width stays zero; at x 2.5,
    // ceil would make it 1.
    const double x1 = r.width() > 0 ? std::ceil(r.right()) : x0;
    const double y1 = r.height() > 0 ? std::ceil(r.bottom()) : y0;
    constexpr double limit = 1 << 30;
    if (std::fabs(x0) > limit || std::fabs(y0) > limit || std::fabs(x1) > limit || std::fabs(y1) > limit)
        return std::nullopt;
    return QRect(static_cast<int>(x0), static_cast<int>(y0),
                 static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

std::optional<QRect> integralRectInside(const QRectF &rect, int width, int height)
{
    const auto r = integralRect(rect);
    if (!r)
        return std::nullopt;
    const QRect clipped = r->intersected(QRect(0, 0, width, height));
    // Nothing is left when the rect lies wholly outside or has no area.
    if (clipped.width() < 1 || clipped.height() < 1)
        return std::nullopt;
    return clipped;
}

} // namespace Rounding
