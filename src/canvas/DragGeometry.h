#pragma once

#include "platform/Rounding.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>

// The small steps of geometry every drag shares, in canvas coordinates (y up).
namespace DragGeometry {

// Each coordinate to the nearest whole number, halves away from zero.
inline QPointF rounded(QPointF p)
{
    return {Rounding::roundHalfAway(p.x()), Rounding::roundHalfAway(p.y())};
}

// An offset made square: both sides as long as the longer, each keeping its sign (0 counts as
// positive).
inline QPointF squared(QPointF d)
{
    const double m = std::max(std::abs(d.x()), std::abs(d.y()));
    return {d.x() < 0 ? -m : m, d.y() < 0 ? -m : m};
}

// The standardized rect from a point by an offset.
inline QRectF rectFrom(QPointF start, QPointF d)
{
    return QRectF(start, QSizeF(d.x(), d.y())).normalized();
}

// QRectF::intersected answers an empty rect at the origin when the two only touch; this keeps
// the place, so a zero-size rect stays where it was drawn.
inline QRectF clippedTo(const QRectF &rect, const QRectF &bounds)
{
    const double left = std::max(rect.left(), bounds.left());
    const double top = std::max(rect.top(), bounds.top());
    const double right = std::min(rect.right(), bounds.right());
    const double bottom = std::min(rect.bottom(), bounds.bottom());
    return QRectF(QPointF(left, top), QSizeF(std::max(0.0, right - left), std::max(0.0, bottom - top)));
}

} // namespace DragGeometry
