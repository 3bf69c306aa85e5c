#pragma once

#include <QRect>
#include <QRectF>

#include <cstdint>
#include <optional>

// Whole-pixel geometry: "halves away from zero", checked. Never use qRound, QRectF::toRect() or
// QPointF::toPoint() for it: they round halves up and silently overflow.
namespace Rounding {

// std::round of a finite value inside [lo, hi]; none for NaN, infinities and values outside.
std::optional<std::int64_t> roundAway(double value,
                                      std::int64_t lo = INT32_MIN, std::int64_t hi = INT32_MAX);

// The same as an int, with a fallback for refused input (for drawing code that must go on).
int roundToInt(double value, int fallback = 0);

// std::round without the range check, for values that stay real (geometry kept as doubles).
double roundHalfAway(double value);

// The smallest whole-pixel rectangle containing `rect` (floor of the minimum, ceiling of the
// maximum, as Core Graphics' integral rectangle). None for non-finite or out-of-range input.
// An empty rectangle stays at its rounded origin with zero size.
std::optional<QRect> integralRect(const QRectF &rect);

// integralRect, then clipped to [0, width) × [0, height); none when nothing remains.
std::optional<QRect> integralRectInside(const QRectF &rect, int width, int height);

bool isFinite(const QRectF &rect);

} // namespace Rounding
