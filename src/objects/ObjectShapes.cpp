/*
 * Turns objects into paths: what to stroke and fill, the backing behind them, the area they cover
 * and the bounds of all they paint. `drawSpec()` describes the tools made of plain outlines, and
 * `areaParts()` widens those outlines by a margin or builds its own for the other tools. Area,
 * backing and painted bounds all start from these parts, after `hasDrawableNumbers()` has turned
 * away objects with unusable numbers. A change to a shape's outline therefore also changes its
 * area and bounds.
 */
#include "objects/ObjectShapes.h"

#include "objects/BackStyle.h"
#include "objects/ColorString.h"
#include "objects/DrawSpec.h"
#include "platform/PathOps.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double miterLimit = 10;

// Objects from damaged files can carry non-finite or absurd numbers. Qt's path clipper and
// stroker crash on non-finite coordinates, so such paths take no part in boolean operations;
// nothing on a canvas lies this far out.
constexpr double maximumCoordinate = 1e7;

bool usable(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Written as a negated "within range" because every comparison with NaN is false, so NaN
        // is refused too.
        if (!(std::abs(e.x) <= maximumCoordinate && std::abs(e.y) <= maximumCoordinate))
            return false;
    }
    return true;
}

// Gives an empty path for unusable input or a width of 0; callers skip empty parts, so such a part
// simply drops out.
QPainterPath strokedOutline(const QPainterPath &path, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    if (!usable(path) || !(width > 0 && width <= maximumCoordinate))
        return QPainterPath();
    return PathOps::stroked(path, width, cap, join, miterLimit);
}

QColor primaryColor(const QString &text)
{
    const std::optional<QColor> color = colorFromHex(text);
    return color ? color->toRgb() : QColor(Qt::black);
}

QColor secondaryColor(const QString &text)
{
    const std::optional<QColor> color = colorFromHex(text);
    return color ? color->toRgb() : QColor(Qt::white);
}

// With the winding rule, overlapping subpaths that run the same way stay filled instead of
// cancelling out.
QPainterPath winding(QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath rectPath(const QRectF &r)
{
    QPainterPath path;
    path.addRect(r);
    return path;
}

QPainterPath ellipsePath(const QRectF &r)
{
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

DrawSpec baseSpec(const MarkObject &object)
{
    DrawSpec spec;
    spec.antialias = object.antialias;
    spec.lineWidth = object.size;
    return spec;
}

DrawSpec lineSpec(const MarkObject &object)
{
    DrawSpec spec = baseSpec(object);
    QPainterPath path(object.a);
    path.lineTo(object.b);
    spec.path = path;
    spec.stroke = primaryColor(object.left);
    spec.dashed = object.dashed;
    spec.lineCap = Qt::RoundCap;
    spec.lineJoin = Qt::RoundJoin;
    return spec;
}

DrawSpec arrowSpec(const MarkObject &object)
{
    const QPointF d = object.b - object.a;
    const double length = std::hypot(d.x(), d.y());
    // A shaft of length 1 or less has no dependable direction for a head, so it is drawn as a
    // plain line.
    if (!(length > 1))
        return lineSpec(object);
    const double theta = std::atan2(d.y(), d.x());
    // The head is 4 line widths long and 3 wide, with minimums of 10 and 8, but never longer than
    // the arrow. For size 5 from (0, 0) to (100, 0) the base is at (80, 0) and the head's corners
    // are at (80, -7.5) and (80, 7.5). At length 12 the head takes it all and the shaft shrinks to
    // a point.
    const double h = std::min(length, std::max(4 * object.size, 10.0));
    const double w = std::max(3 * object.size, 8.0);
    const QPointF along(std::cos(theta), std::sin(theta));
    const QPointF across(std::sin(theta), -std::cos(theta));
    const QPointF base = object.b - h * along;

    DrawSpec spec = baseSpec(object);
    QPainterPath shaft(object.a);
    shaft.lineTo(base);
    spec.path = shaft;
    QPainterPath head(object.b);
    head.lineTo(base + (w / 2) * across);
    head.lineTo(base - (w / 2) * across);
    head.closeSubpath();
    spec.head = winding(head);
    spec.stroke = primaryColor(object.left);
    spec.dashed = object.dashed;
    // A flat cap ends the shaft at the head's base instead of half a line width inside it.
    spec.lineCap = Qt::FlatCap;
    spec.lineJoin = Qt::RoundJoin;
    return spec;
}

// Stroke and fill of a box shape or an outline stamp by its style.
void paintByStyle(DrawSpec &spec, const MarkObject &object)
{
    // `left` is the line colour except in the fill style, where it becomes the fill; `right` is
    // used only when there are both.
    switch (object.style) {
    case ShapeStyle::outline:
        spec.stroke = primaryColor(object.left);
        break;
    case ShapeStyle::fill:
        spec.fill = primaryColor(object.left);
        break;
    case ShapeStyle::both:
        spec.stroke = primaryColor(object.left);
        spec.fill = secondaryColor(object.right);
        break;
    }
}

DrawSpec boxSpec(const MarkObject &object)
{
    QRectF r = object.rect();
    if (object.style != ShapeStyle::fill) {
        // A stroke lies half on each side of its path, so the path moves in by half the line width
        // to keep the paint inside the box: width 100 and size 6 give a path 94 wide. The cap at
        // half the side keeps a thin box from turning inside out.
        const double dx = std::min(r.width() / 2, object.size / 2);
        const double dy = std::min(r.height() / 2, object.size / 2);
        r.adjust(dx, dy, -dx, -dy);
    }
    DrawSpec spec = baseSpec(object);
    switch (object.tool) {
    case Tool::roundedRect: {
        // Three line widths, at least 6, but no more than half the shorter side: size 4 gives 12,
        // and a box 10 high limits that to 5.
        const double radius = std::min({std::max(3 * object.size, 6.0), r.width() / 2, r.height() / 2});
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        spec.path = path;
        spec.lineJoin = Qt::RoundJoin;
        break;
    }
    case Tool::ellipse:
        spec.path = ellipsePath(r);
        spec.lineJoin = Qt::RoundJoin;
        break;
    default:
        spec.path = rectPath(r);
        spec.lineJoin = Qt::MiterJoin;
        break;
    }
    spec.path.setFillRule(Qt::WindingFill);
    paintByStyle(spec, object);
    spec.dashed = object.dashed;
    spec.lineCap = Qt::FlatCap;
    return spec;
}

DrawSpec bubbleSpec(const MarkObject &object)
{
    DrawSpec spec = baseSpec(object);
    spec.path = object.bubblePath();
    // A bubble without a style of its own has both line and fill. `bubblePath()` agrees: it leaves
    // out the inset only for an explicit fill style.
    const ShapeStyle style = object.bubbleStyle.value_or(ShapeStyle::both);
    if (style != ShapeStyle::fill)
        spec.stroke = primaryColor(object.left);
    if (style != ShapeStyle::outline) {
        const QColor fill = secondaryColor(object.right);
        // A fully transparent fill is left unset, yet `areaParts()` still counts the bubble's body
        // as filled.
        if (fill.alphaF() > 0)
            spec.fill = fill;
    }
    spec.dashed = false;  // bubbles are never dashed
    spec.lineCap = Qt::RoundCap;
    spec.lineJoin = Qt::RoundJoin;
    return spec;
}

// None for a stamp without art and for one that carries a picture, since neither has an outline to
// paint.
std::optional<DrawSpec> stampSpec(const MarkObject &object)
{
    if (!object.stamp || object.stamp->picture)
        return std::nullopt;
    // The line grows with the stamp, 4 at size 96, and is at least 1; a filled stamp has no line
    // and so no inset.
    const double lw = object.style == ShapeStyle::fill ? 0 : std::max(object.size / 24, 1.0);
    QRectF r = object.rect();
    // Capped at a third of the side, so at least a third is left for the art: 3 wide with a line
    // of 4 moves in by 1 on each side and leaves 1.
    const double dx = std::min(lw / 2, r.width() / 3);
    const double dy = std::min(lw / 2, r.height() / 3);
    r.adjust(dx, dy, -dx, -dy);
    DrawSpec spec = baseSpec(object);
    spec.lineWidth = lw;
    spec.path = winding(object.stamp->fittedPath(r));
    paintByStyle(spec, object);
    spec.dashed = false;
    spec.lineCap = Qt::RoundCap;
    spec.lineJoin = Qt::RoundJoin;
    return spec;
}

double loupeSourceDiameter(const MarkObject &object)
{
    // A lens of 120 at magnification 3 looks at a circle 40 wide. The floor of 1.1 keeps that
    // circle smaller than the lens and rules out dividing by zero.
    const double m = object.magnify ? std::max(*object.magnify, 1.1) : 2.0;
    return object.size / m;
}

QPainterPath circle(QPointF centre, double diameter)
{
    return ellipsePath(QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter));
}

// The filled outlines that make up an object's area; their union is the area.
QList<QPainterPath> areaParts(const MarkObject &object, double margin)
{
    switch (object.tool) {
    case Tool::text:
        return {rectPath(object.rect().adjusted(-margin, -margin, margin, margin))};
    case Tool::marker:
        return {ellipsePath(object.rect().adjusted(-margin, -margin, margin, margin))};
    case Tool::loupe: {
        const double lw = std::max(object.size / 45, 2.0);
        // The source circle is widened by the margin and half the ring's line on each side; the
        // connecting outline gets the same reach through its stroke width.
        const double d = loupeSourceDiameter(object);
        return {ellipsePath(object.rect().adjusted(-margin, -margin, margin, margin)),
                circle(object.a, d + 2 * (margin + lw / 2)),
                strokedOutline(object.loupePath(), 2 * margin + lw, Qt::RoundCap, Qt::RoundJoin)};
    }
    case Tool::stamp:
        if (object.stamp && object.stamp->picture)
            return {rectPath(object.rect().adjusted(-margin, -margin, margin, margin))};
        break;
    default:
        break;
    }
    const std::optional<DrawSpec> spec = object.drawSpec();
    if (!spec)
        return {};
    QList<QPainterPath> parts;
    // The filled body is taken as it is; a margin enters only through the widened stroke below.
    if (spec->fill || object.tool == Tool::bubble)  // a bubble's body counts as filled
        parts.append(winding(spec->path));
    if (spec->stroke) {
        const double width = std::max(2 * margin + spec->lineWidth, 1.0);
        parts.append(strokedOutline(spec->path, width, spec->lineCap, spec->lineJoin));
        if (spec->head)
            parts.append(winding(*spec->head));
    }
    return parts;
}

// The bounding box of the union of the parts, without computing the union.
QRectF boundsOf(const QList<QPainterPath> &parts)
{
    // Stays a null rectangle when all parts are empty, which `paintedBounds()` tests for.
    QRectF bounds;
    bool first = true;
    for (const QPainterPath &part : parts) {
        if (part.isEmpty())
            continue;
        const QRectF r = part.boundingRect();
        bounds = first ? r : bounds.united(r);
        first = false;
    }
    return bounds;
}

// Like QRectF::united, but a zero-size rectangle (a point or a straight line) still counts.
QRectF joined(const QRectF &a, const QRectF &b)
{
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    const double right = std::max(a.right(), b.right());
    const double bottom = std::max(a.bottom(), b.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

// None for text, markers and loupes, which `areaParts()` handles on its own.
std::optional<DrawSpec> MarkObject::drawSpec() const
{
    switch (tool) {
    case Tool::line:
        return lineSpec(*this);
    case Tool::arrow:
        return arrowSpec(*this);
    case Tool::rectangle:
    case Tool::roundedRect:
    case Tool::ellipse:
        return boxSpec(*this);
    case Tool::bubble:
        return bubbleSpec(*this);
    case Tool::stamp:
        return stampSpec(*this);
    default:
        return std::nullopt;
    }
}

// A rounded body joined with a triangle for the tail. Without a tail, or with its tip inside the
// body, the body alone is the bubble.
QPainterPath MarkObject::bubblePath() const
{
    const QRectF box = rect();
    const double h = bubbleStyle == ShapeStyle::fill ? 0 : size / 2;
    const double insetX = std::min(box.width() / 2, h);
    const double insetY = std::min(box.height() / 2, h);
    const QRectF B = box.adjusted(insetX, insetY, -insetX, -insetY);
    const double r = std::max(0.0, std::min({corner.value_or(size + 12), B.width() / 2, B.height() / 2}));
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRoundedRect(B, r, r);
    if (!tail || body.contains(*tail))
        return body;

    const QPointF tip = *tail;
    // The tail's base is 0.4 of the shorter side, held between 10 and 44: a body of 200 by 100
    // gives 40.
    const double bw = std::clamp(0.4 * std::min(B.width(), B.height()), 10.0, 44.0);
    const double k = r + bw / 2;
    const double kx = std::min(k, B.width() / 2);
    const double ky = std::min(k, B.height() / 2);
    // The base is centred on the point of this inner rectangle nearest to the tip, which keeps it
    // clear of the rounded corners. For that body at the origin with radius 16, `k` is 36; a tip
    // at (100, -40) gives `C` = (100, 36) and a base from (80, 36) to (120, 36).
    const QRectF I = B.adjusted(kx, ky, -kx, -ky);
    const QPointF C(std::clamp(tip.x(), I.left(), I.right()), std::clamp(tip.y(), I.top(), I.bottom()));
    // The minimum keeps the next line from dividing by zero when the tip coincides with `C`.
    const double distance = std::max(std::hypot(tip.x() - C.x(), tip.y() - C.y()), 0.01);
    const QPointF n = QPointF(-(tip.y() - C.y()), tip.x() - C.x()) / distance;
    QPainterPath triangle(C + (bw / 2) * n);
    triangle.lineTo(tip);
    triangle.lineTo(C - (bw / 2) * n);
    triangle.closeSubpath();
    // The union must not see non-finite or huge coordinates, so the tail is given up rather than
    // the whole bubble.
    if (!usable(body) || !usable(triangle))
        return body;
    return PathOps::united(body, triangle);
}

QPainterPath MarkObject::loupePath() const
{
    const double D = size;
    const double d = loupeSourceDiameter(*this);
    QPainterPath path = circle(a, d);
    const QPointF v = b - a;
    const double distance = std::hypot(v.x(), v.y());
    // The line runs from rim to rim, so it is there only when the circles are apart: a lens of 100
    // over a source of 50 needs centres more than 75 from each other.
    if (distance > D / 2 + d / 2) {
        const QPointF u = v / distance;
        path.moveTo(a + u * (d / 2));
        path.lineTo(b - u * (D / 2));
    }
    return path;
}

// Sizes and the shadow's blur must be finite and not negative. The other numbers need only be
// finite, so a negative shadow distance passes.
bool MarkObject::hasDrawableNumbers() const
{
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    const auto size_ = [](double v) { return std::isfinite(v) && v >= 0; };
    if (!finite(a) || !finite(b) || !size_(size) || !size_(font.size))
        return false;
    if ((tail && !finite(*tail)) || (magnify && !std::isfinite(*magnify)) || (corner && !std::isfinite(*corner)))
        return false;
    if (shadow && !(size_(shadow->blur) && std::isfinite(shadow->distance) && std::isfinite(shadow->strength)))
        return false;
    return !stamp || std::isfinite(stamp->aspect);
}

std::optional<QPainterPath> MarkObject::backingPath() const
{
    if (!hasDrawableNumbers())
        return std::nullopt;
    if (!back || back->style == BackStyle::none || !takesBacking(tool))
        return std::nullopt;
    // The amount follows the font for text, 5 at font size 20, and the shorter side for other
    // tools, 6 for an outline of 200 by 50; the minimums are 3 and 4.
    if (tool == Tool::text)
        return winding(path(back->style, rect(), std::max(0.25 * font.size, 3.0)));
    const QList<QPainterPath> parts = areaParts(*this, 0);
    if (std::all_of(parts.begin(), parts.end(), [](const QPainterPath &p) { return p.isEmpty(); }))
        return std::nullopt;  // nothing to back
    const QRectF G = boundsOf(parts);
    return winding(path(back->style, G, std::max(0.12 * std::min(G.width(), G.height()), 4.0)));
}

QPainterPath MarkObject::area(double margin) const
{
    if (!hasDrawableNumbers())
        return QPainterPath();
    const QList<QPainterPath> parts = areaParts(*this, margin);
    QList<QPainterPath> present;
    for (const QPainterPath &part : parts)
        if (!part.isEmpty())
            present.append(part);
    if (present.isEmpty())
        return QPainterPath();
    // A single part needs no union and so skips the coordinate check; with several, one unusable
    // part makes the whole area empty.
    if (present.size() == 1)
        return winding(present.first());
    if (!std::all_of(present.begin(), present.end(), usable))
        return QPainterPath();
    return PathOps::united(present);
}

QRectF MarkObject::paintedBounds() const
{
    if (!hasDrawableNumbers())
        return QRectF();
    QList<QPainterPath> parts = areaParts(*this, 1);
    if (const std::optional<QPainterPath> backing = backingPath())
        parts.append(*backing);
    const QRectF B = boundsOf(parts);
    if (!shadow || B.isNull())
        return B;
    // The same offset and spread as `ObjectShadow::render`, so the two must change together. Blur
    // 10 and distance 10 reach 22.07 beyond the right and lower edges and 7.93 beyond the others;
    // joining with `B` keeps the object itself covered when the shadow falls clear of it.
    const double o = 0.7071 * shadow->distance;
    const double grow = 1.5 * shadow->blur;
    const QRectF S = B.translated(o, -o).adjusted(-grow, -grow, grow, grow);
    return joined(B, S);
}

// Adds each object that lies under a member and whose painted bounds overlap it. Going from the
// top down carries this on in one pass: if 2 overlaps 1 and 1 overlaps 0, starting from 2 alone
// brings in 1 and then 0. Starting from 0 adds nothing, as objects above are not drawn in.
QSet<int> expandOverlappingObjects(const QSet<int> &indices, const QList<MarkObject> &objects)
{
    QSet<int> members = indices;
    if (objects.isEmpty())
        return members;
    // Bounds are worked out on first use and kept, because each may be compared many times.
    QList<std::optional<QRectF>> bounds(objects.size());
    auto boundsAt = [&](int i) -> const QRectF & {
        if (!bounds[i])
            bounds[i] = objects[i].paintedBounds();
        return *bounds[i];
    };
    for (int n = int(objects.size()) - 1; n >= 0; --n) {
        if (members.contains(n))
            continue;
        const QRectF &own = boundsAt(n);
        for (int k : std::as_const(members)) {
            // The range test must come before `boundsAt`, since a given index may lie past the end
            // of the list; such an index stays in the result. Rectangles that merely touch do not
            // count as overlapping.
            if (k > n && k < objects.size() && boundsAt(k).intersects(own)) {
                // Inserting can invalidate the set's iterators, so the loop has to end right after
                // it.
                members.insert(n);
                break;
            }
        }
    }
    return members;
}
