/*
 * Builds the two standard easing curves and turns a length in seconds into whole milliseconds.
 */
#include "editor/status/Animation.h"

#include <QPointF>

#include <cmath>

namespace {

QEasingCurve cubic(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

} // namespace

int Animation::milliseconds() const
{
    // NaN, infinity, zero and negatives give 0; capping at an hour keeps the product within int,
    // so 0.25 gives 250 and 5000 gives 3600000.
    return std::isfinite(seconds) && seconds > 0 ? int(std::lround(std::min(seconds, 3600.0) * 1000)) : 0;
}

Animation Animation::easeIn(double seconds)
{
    return {seconds, cubic({0.42, 0}, {1, 1})};
}

Animation Animation::easeOut(double seconds)
{
    return {seconds, cubic({0, 0}, {0.58, 1})};
}
