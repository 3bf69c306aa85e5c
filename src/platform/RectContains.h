#pragma once

#include <QPointF>
#include <QRectF>

// "A rect contains a point" as the interface means it everywhere (canvas, panels, controls):
// the minimum edges belong to the rect, the maximum ones do not (QRectF::contains takes all
// four). An empty rect contains nothing.
inline bool rectContains(const QRectF &rect, QPointF point)
{
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}
