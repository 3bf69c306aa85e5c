#include "platform/PathOps.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace PathOps {

namespace {

// Boolean inputs are scaled so that their common bounds span about this many units: the clipper
// then gives every curve of a few hundredths of the shape's size or more its full 64 pieces.
constexpr double detailExtent = 1600;

double extentOf(const QRectF &bounds)
{
    const double extent = std::max(bounds.width(), bounds.height());
    return std::isfinite(extent) ? extent : 0;
}

double detailScale(const QRectF &bounds)
{
    const double extent = extentOf(bounds);
    if (!(extent > 0))
        return 1;
    return std::max(1.0, detailExtent / extent);
}

QPainterPath withWinding(QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath scaled(const QPainterPath &path, double factor)
{
    if (factor == 1)
        return path;
    QPainterPath result = QTransform::fromScale(factor, factor).map(path);
    result.setFillRule(path.fillRule());
    return result;
}

// A boolean input scaled up and read with the winding rule, as contours that do not cross
// (filled even-odd). The clipper hands inputs back untouched when their bounds do not meet,
// and a stroke outline's loops at its joins would then turn into holes under even-odd filling
// or when re-oriented; simplifying first rules that out.
QPainterPath prepared(const QPainterPath &path, double factor)
{
    return withWinding(scaled(path, factor)).simplified();
}

struct Segment {
    bool curve = false;
    QPointF c1, c2;  // control points of a curve
    QPointF end;
};

struct Contour {
    QPointF start;
    std::vector<Segment> segments;
    QPolygonF outline;  // flattened, for area and containment
    QRectF bounds;
    double area = 0;    // signed, positive counter-clockwise in a y-up frame
};

QPointF cubicAt(const QPointF &p0, const Segment &s, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * s.c1 + 3 * u * t * t * s.c2 + t * t * t * s.end;
}

std::vector<Contour> contoursOf(const QPainterPath &path)
{
    std::vector<Contour> contours;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || contours.empty()) {
            contours.emplace_back();
            contours.back().start = e;
            continue;
        }
        Contour &c = contours.back();
        if (e.isLineTo()) {
            c.segments.push_back({false, {}, {}, e});
        } else if (e.isCurveTo() && i + 2 < count) {
            c.segments.push_back({true, e, path.elementAt(i + 1), path.elementAt(i + 2)});
            i += 2;
        } else {
            break;  // a curve missing its data elements: nothing sound follows
        }
    }
    for (Contour &c : contours) {
        c.outline.append(c.start);
        QPointF from = c.start;
        for (const Segment &s : c.segments) {
            if (s.curve)
                for (int k = 1; k < 8; ++k)
                    c.outline.append(cubicAt(from, s, k / 8.0));
            c.outline.append(s.end);
            from = s.end;
        }
        double twice = 0;
        const qsizetype n = c.outline.size();
        for (qsizetype k = 0; k < n; ++k) {
            const QPointF &a = c.outline[k];
            const QPointF &b = c.outline[(k + 1) % n];
            twice += a.x() * b.y() - b.x() * a.y();
        }
        c.area = twice / 2;
        c.bounds = c.outline.boundingRect();
    }
    return contours;
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    double t = length2 > 0 ? QPointF::dotProduct(p - a, ab) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// 1 inside, -1 outside, 0 on the boundary (within `tolerance`).
int sideOf(const QPointF &p, const QPolygonF &polygon, double tolerance)
{
    bool inside = false;
    const qsizetype n = polygon.size();
    for (qsizetype k = 0, j = n - 1; k < n; j = k++) {
        const QPointF &a = polygon[k];
        const QPointF &b = polygon[j];
        if (distanceToSegment(p, a, b) <= tolerance)
            return 0;
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            const double x = a.x() + (p.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            if (p.x() < x)
                inside = !inside;
        }
    }
    return inside ? 1 : -1;
}

// Whether `inner` lies inside `outer`. Contours of a boolean result may touch, so a few points
// spread along `inner` vote, and points on `outer`'s boundary abstain.
bool liesInside(const Contour &inner, const Contour &outer, double tolerance)
{
    if (std::abs(inner.area) >= std::abs(outer.area)
        || !outer.bounds.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(inner.bounds))
        return false;
    const qsizetype n = inner.outline.size();
    const qsizetype step = std::max<qsizetype>(1, n / 15);
    int votes = 0;
    for (qsizetype k = 0; k < n; k += step)
        votes += sideOf(inner.outline[k], outer.outline, tolerance);
    return votes > 0;
}

void append(QPainterPath &result, const Contour &c, bool reverse)
{
    if (!reverse) {
        result.moveTo(c.start);
        for (const Segment &s : c.segments) {
            if (s.curve)
                result.cubicTo(s.c1, s.c2, s.end);
            else
                result.lineTo(s.end);
        }
    } else {
        const std::size_t n = c.segments.size();
        auto vertex = [&](std::size_t k) { return k == 0 ? c.start : c.segments[k - 1].end; };
        result.moveTo(vertex(n));
        for (std::size_t k = n; k >= 1; --k) {
            const Segment &s = c.segments[k - 1];
            if (s.curve)
                result.cubicTo(s.c2, s.c1, vertex(k - 1));
            else
                result.lineTo(vertex(k - 1));
        }
    }
    result.closeSubpath();
}

} // namespace

QPainterPath reoriented(const QPainterPath &path)
{
    std::vector<Contour> contours = contoursOf(path);
    const double extent = extentOf(path.controlPointRect());
    const double tolerance = 1e-9 * std::max(extent, 1.0);
    const double minimumArea = 1e-12 * std::max(extent * extent, 1.0);
    std::erase_if(contours, [&](const Contour &c) { return !(std::abs(c.area) > minimumArea); });

    QPainterPath result;
    result.setFillRule(Qt::WindingFill);
    for (const Contour &c : contours) {
        int depth = 0;
        for (const Contour &other : contours)
            if (&other != &c && liesInside(c, other, tolerance))
                ++depth;
        const bool hole = depth % 2 == 1;
        append(result, c, hole ? c.area > 0 : c.area < 0);
    }
    return result;
}

QPainterPath united(const QList<QPainterPath> &parts)
{
    if (parts.isEmpty())
        return withWinding(QPainterPath());
    QRectF bounds;
    for (const QPainterPath &part : parts)
        bounds |= part.controlPointRect();
    const double factor = detailScale(bounds);
    QPainterPath result = prepared(parts.front(), factor);
    for (qsizetype i = 1; i < parts.size(); ++i)
        result = result.united(prepared(parts[i], factor));
    return reoriented(scaled(result, 1 / factor));
}

QPainterPath united(const QPainterPath &a, const QPainterPath &b)
{
    return united(QList<QPainterPath>{a, b});
}

QPainterPath subtracted(const QPainterPath &a, const QPainterPath &b)
{
    const double factor = detailScale(a.controlPointRect() | b.controlPointRect());
    const QPainterPath result = prepared(a, factor).subtracted(prepared(b, factor));
    return reoriented(scaled(result, 1 / factor));
}

QPainterPath capDots(const QPainterPath &path, double width, Qt::PenCapStyle cap)
{
    QPainterPath dots;
    dots.setFillRule(Qt::WindingFill);
    if (cap != Qt::RoundCap || !(width > 0))
        return dots;
    const int count = path.elementCount();
    for (int i = 0; i < count;) {
        const QPointF start = path.elementAt(i);
        int end = i + 1;
        bool degenerate = true;
        while (end < count && !path.elementAt(end).isMoveTo()) {
            degenerate = degenerate && QPointF(path.elementAt(end)) == start;
            ++end;
        }
        // Qt drops a line to the point it starts from, so a line from a point to itself is a
        // path of one move. A move left over after other subpaths paints nothing.
        if (degenerate && (end > i + 1 || count == 1))
            dots.addEllipse(start, width / 2, width / 2);
        i = end;
    }
    return dots;
}

QPainterPath stroked(const QPainterPath &path, double width, Qt::PenCapStyle cap,
                     Qt::PenJoinStyle join, double miterLimit)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    stroker.setMiterLimit(miterLimit);
    // The stroker's curve threshold is absolute; keep it as fine, relative to the shape, as the
    // boolean operations are.
    const QRectF bounds = path.controlPointRect().adjusted(-width, -width, width, width);
    stroker.setCurveThreshold(0.25 / detailScale(bounds));
    QPainterPath outline = stroker.createStroke(path);
    const QPainterPath dots = capDots(path, width, cap);
    if (!dots.isEmpty())
        outline.addPath(dots);
    return withWinding(outline);
}

} // namespace PathOps
