/*
 * Works out where a dragged or resized rectangle lands. The guides are gathered once per axis;
 * snapping then tests the rectangle's two edges and centre against them and returns offsets,
 * leaving the rectangle itself to the caller. Resizing is independent of the guides and works from
 * the start rectangle and the total drag distance.
 */
#include "model/SnapGuides.h"

#include "platform/Rounding.h"

#include <cmath>

SnapGuides SnapGuides::fromRects(const QList<QRectF> &rects, double width, double height)
{
    SnapGuides guides;
    // The canvas goes first, so for one edge at equal distances its guide wins over another box's.
    QList<QRectF> all{QRectF(0, 0, width, height)};
    all.append(rects);
    for (const QRectF &r : all) {
        const QRectF n = r.normalized();
        guides.xs << n.left() << n.center().x() << n.right();
        guides.ys << n.top() << n.center().y() << n.bottom();
    }
    return guides;
}

std::optional<SnapGuides::Nearest> SnapGuides::nearestGuide(double min, double mid, double max,
                                                            const QList<double> &guides, double threshold)
{
    std::optional<Nearest> best;
    for (double value : {min, mid, max})
        for (double g : guides) {
            const double d = g - value;
            // NaN fails every comparison and would pass the threshold test, so it is ruled out by
            // itself.
            if (std::isnan(d) || std::fabs(d) > threshold)
                continue;
            if (!best) {
                // With an infinite threshold an infinite distance gets this far; it must not
                // become the first best.
                if (std::isfinite(d))
                    best = Nearest{d, g};
            } else if (std::fabs(d) < std::fabs(best->offset)) {
                best = Nearest{d, g};
            }
        }
    return best;
}

SnapGuides::Snap SnapGuides::snap(const QRectF &rect, double threshold) const
{
    const QRectF r = rect.normalized();
    Snap out;
    if (const auto x = nearestGuide(r.left(), r.center().x(), r.right(), xs, threshold)) {
        out.dx = x->offset;
        out.xGuide = x->guide;
    }
    if (const auto y = nearestGuide(r.top(), r.center().y(), r.bottom(), ys, threshold)) {
        out.dy = y->offset;
        out.yGuide = y->guide;
    }
    return out;
}

QRectF resizedRect(int n, bool keepProportions, const QRectF &start, double dx, double dy)
{
    const QRectF r = start.normalized();
    const double w = r.width(), h = r.height();
    // QRectF's top() is the smaller y: minY in canvas terms.
    double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    const bool movesMinX = n == 0 || n == 6 || n == 7;
    const bool movesMaxX = n == 2 || n == 3 || n == 4;
    const bool movesMinY = n == 0 || n == 1 || n == 2;
    const bool movesMaxY = n == 4 || n == 5 || n == 6;
    if (movesMinX)
        minX += dx;
    if (movesMaxX)
        maxX += dx;
    if (movesMinY)
        minY += dy;
    if (movesMaxY)
        maxY += dy;
    // The dragged edge gives way and the opposite one stays: for 0 to 10, dragging the left edge
    // by 15 gives 15, then 9.
    if (maxX - minX < 1) {
        if (movesMinX)
            minX = maxX - 1;
        else
            maxX = minX + 1;
    }
    if (maxY - minY < 1) {
        if (movesMinY)
            minY = maxY - 1;
        else
            maxY = minY + 1;
    }
    // Even handles are the corners. 100 × 50 dragged to 150 × 60 has factors 1.5 and 1.2, so it
    // becomes 150 × 75. Taking the larger factor also keeps both sides at least 1 after the clamp
    // above.
    if (keepProportions && n % 2 == 0 && w > 0 && h > 0) {
        const double s = std::max((maxX - minX) / w, (maxY - minY) / h);
        const double W = Rounding::roundHalfAway(w * s);
        const double H = Rounding::roundHalfAway(h * s);
        if (movesMinX)
            minX = maxX - W;
        else
            maxX = minX + W;
        if (movesMinY)
            minY = maxY - H;
        else
            maxY = minY + H;
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}
