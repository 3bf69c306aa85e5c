/*
 * Works out where an object lies and what it becomes when it is moved, transformed, resized or
 * dragged. The points `a` and `b` are the source: `rect()` derives the box from them, and the
 * text, handle and drag code builds on that box. The editing methods are const and return a
 * changed copy, so the object they are called on stays as it was. `handles()` and
 * `draggingHandle()` share one index order and must be changed together.
 */
#include "objects/MarkObject.h"

#include "objects/ColorString.h"
#include "objects/TextEngine.h"
#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QPointF rounded(QPointF p)
{
    return QPointF(Rounding::roundHalfAway(p.x()), Rounding::roundHalfAway(p.y()));
}

QColor readColor(const QString &text, const QColor &fallback)
{
    const std::optional<QColor> color = colorFromHex(text);
    return color ? color->toRgb() : fallback;
}

// The rectangle with corners `p` and `q`, in canvas units (y up): x from the smaller x, y
// from the smaller y.
QRectF spanned(QPointF p, QPointF q)
{
    return QRectF(p, q).normalized();
}

} // namespace

QRectF MarkObject::rect() const
{
    switch (tool) {
    case Tool::text: {
        const QSizeF measured = TextEngine::measure(attributedText());
        const double w = std::ceil(measured.width());
        const double h = std::ceil(measured.height());
        // Text hangs below `a`, its top-left corner, so the smaller y is `a.y() - h`. With `a` at
        // (10, 100) and text measuring 50.2 by 18.5, the box starts at (10, 81) and is 55 by 19.
        return QRectF(a.x(), a.y() - h, w + 4, h);
    }
    case Tool::marker:
        return QRectF(a.x() - size / 2, a.y() - size / 2, size, size);
    case Tool::loupe:
        return QRectF(b.x() - size / 2, b.y() - size / 2, size, size);
    default:
        return spanned(a, b);
    }
}

StyledText MarkObject::attributedText() const
{
    StyledText styled;
    if (tool == Tool::marker) {
        styled.text = QString::number(number);
        // Three or more characters get a smaller font to fit the disc: at size 30, "12" is set at
        // 16.8 and "123" at 12.
        const double factor = styled.text.size() <= 2 ? 0.56 : 0.4;
        styled.font = TextEngine::systemFont(size * factor, true);
        const QColor disc = readColor(left, Qt::black);
        // Weighted brightness of the disc picks a contrasting digit colour: yellow gives 0.886 and
        // black digits, pure red 0.299 and white ones.
        const double luma = 0.299 * disc.redF() + 0.587 * disc.greenF() + 0.114 * disc.blueF();
        styled.color = luma > 0.62 ? QColor(Qt::black) : QColor(Qt::white);
        return styled;
    }
    styled.text = text;
    styled.font = TextEngine::familyFont(font.family, font.size, font.bold, font.italic);
    // An ink that is absent or does not parse falls back to `left`, and that in turn to black.
    const std::optional<QColor> inkColor = ink ? colorFromHex(*ink) : std::nullopt;
    styled.color = inkColor ? inkColor->toRgb() : readColor(left, Qt::black);
    if (tool == Tool::bubble)
        styled.alignment = Qt::AlignHCenter;
    return styled;
}

QRectF MarkObject::bubbleTextRect() const
{
    const QRectF box = rect();
    const double d = size + 8;
    // The inset stops one unit short of the middle, so a small bubble still has a text area 2
    // wide: at width 20 and size 4, `d` is 12 but `dx` is 9.
    const double dx = std::min(box.width() / 2 - 1, d);
    const double dy = std::min(box.height() / 2 - 1, d);
    return box.adjusted(dx, dy, -dx, -dy);
}

double MarkObject::bubbleTextHeight() const
{
    return std::ceil(TextEngine::measure(attributedText(), bubbleTextRect().width()).height());
}

// Grows the bubble downwards by the height its wrapped text lacks; the upper edge stays. The
// copy's `a` and `b` become the lower-left and upper-right corners, whichever way round they were.
MarkObject MarkObject::fittingBubbleText() const
{
    if (tool != Tool::bubble || text.isEmpty())
        return *this;
    const QRectF box = rect();
    const double deficit = bubbleTextHeight() - bubbleTextRect().height();
    if (!(deficit > 0))
        return *this;
    MarkObject grown = *this;
    grown.a = QPointF(box.left(), box.top() - deficit);  // QRectF's top is the smaller y
    grown.b = QPointF(box.right(), box.bottom());
    // A tail pointing below must stay outside the taller box, at least 16 under its new edge. If
    // the lower edge goes from 100 to 80, a tail at y 90 moves to 64.
    if (tail && tail->y() < box.top())
        grown.tail = QPointF(tail->x(), std::min(box.top() - deficit - 16, tail->y()));
    return grown;
}

MarkObject MarkObject::offsetBy(double dx, double dy) const
{
    MarkObject moved = *this;
    const QPointF delta(dx, dy);
    // A loupe's `a` is the spot it looks at, so moving the loupe carries just the lens.
    if (tool != Tool::loupe)
        moved.a += delta;
    moved.b += delta;
    if (tail)
        moved.tail = *tail + delta;
    return moved;
}

// None when the result could not be held in the object's fields: they have no rotation or skew, so
// only scalings, mirrorings and quarter turns pass.
std::optional<MarkObject> MarkObject::applying(const QTransform &t) const
{
    if (!t.isAffine())
        return std::nullopt;
    const double ta = t.m11(), tb = t.m12(), tc = t.m21(), td = t.m22();
    for (double v : {ta, tb, tc, td, t.dx(), t.dy()})
        if (!std::isfinite(v))
            return std::nullopt;
    const double sx = std::hypot(ta, tb);
    const double sy = std::hypot(tc, td);
    // Compared exactly with zero, so a quarter turn must arrive with true zeros in `m11` and
    // `m22`.
    const bool keepsAxes = tb == 0 && tc == 0;
    const bool swapsAxes = ta == 0 && td == 0;
    if (!(keepsAxes || swapsAxes) || !(sx > 0 && sy > 0))
        return std::nullopt;
    const bool scaleOnly = tool == Tool::text || tool == Tool::bubble || tool == Tool::loupe
                           || tool == Tool::stamp;
    // These tools have no mirrored, turned or stretched form; the two scales may differ by at most
    // 1 percent.
    if (scaleOnly && !(keepsAxes && ta > 0 && td > 0 && std::abs(sx - sy) <= 0.01 * sx))
        return std::nullopt;

    MarkObject result = *this;
    result.a = t.map(a);
    result.b = t.map(b);
    if (tail)
        result.tail = t.map(*tail);
    // The geometric mean gives one factor for lengths without a direction: scaling by 2 and 8
    // multiplies the line width by 4. The shadow's strength is an opacity and stays.
    const double s = std::sqrt(sx * sy);
    result.size = std::max(size * s, 0.5);
    result.font.size = font.size * s;
    if (shadow) {
        result.shadow->blur = shadow->blur * s;
        result.shadow->distance = shadow->distance * s;
    }
    return result;
}

QList<QPointF> MarkObject::handles() const
{
    switch (tool) {
    case Tool::text:
    case Tool::marker: {
        const QRectF box = rect();
        return {QPointF(box.right(), box.top())};  // bottom-right: top() is the smaller y
    }
    case Tool::line:
    case Tool::arrow:
        return {a, b};
    case Tool::loupe:
        // 0.3536 is half of 0.7071, which puts the first handle on the lens rim, 45 degrees down
        // to the right.
        return {QPointF(b.x() + 0.3536 * size, b.y() - 0.3536 * size), a};
    default: {
        // Corners run round the box, so the one opposite `index` is `(index + 2) % 4`; the tail,
        // if there is one, is index 4.
        QList<QPointF> corners{a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y())};
        if (tail)
            corners.append(*tail);
        return corners;
    }
    }
}

bool MarkObject::hasBoxHandles() const
{
    return tool != Tool::text && tool != Tool::marker && tool != Tool::loupe;
}

MarkObject MarkObject::draggingHandle(int index, bool shift, QPointF point) const
{
    const QList<QPointF> points = handles();
    if (index < 0 || index >= points.size())
        return *this;  // callers pass only indices of handles(); nothing to drag otherwise
    const QPointF p = rounded(point);
    MarkObject edited = *this;

    switch (tool) {
    case Tool::text: {
        const double dy = a.y() - p.y();
        const double height = rect().height();
        // The pointer's depth below the text's top, relative to its height, scales the font: 36
        // down on a box 24 high turns 20 into 30.
        const double t = height >= 1 ? dy / height : dy;
        edited.font.size = std::clamp(Rounding::roundHalfAway(std::max(t, 0.05) * font.size), 4.0, 500.0);
        return edited;
    }
    case Tool::line:
    case Tool::arrow: {
        const QPointF other = index == 0 ? b : a;
        QPointF end = p;
        if (shift) {
            const QPointF d = p - other;
            const double length = std::hypot(d.x(), d.y());
            const double step = std::numbers::pi / 4;
            // Shift snaps the direction to the nearest 45 degrees and keeps the length: an offset
            // of (10, 3) becomes (10.44, 0).
            const double angle = Rounding::roundHalfAway(std::atan2(d.y(), d.x()) / step) * step;
            end = other + QPointF(length * std::cos(angle), length * std::sin(angle));
        }
        (index == 0 ? edited.a : edited.b) = end;
        return edited;
    }
    case Tool::marker:
        edited.size = std::clamp(Rounding::roundHalfAway(2 * std::max(p.x() - a.x(), a.y() - p.y())),
                                 10.0, 400.0);
        return edited;
    case Tool::loupe:
        if (index == 1)
            edited.a = p;
        else
            edited.size = std::clamp(Rounding::roundHalfAway(2 * std::hypot(p.x() - b.x(), p.y() - b.y())),
                                     60.0, 400.0);
        return edited;
    case Tool::stamp: {
        const QPointF anchor = points[(index + 2) % 4];
        const QRectF box = rect();
        QPointF corner = p;
        if (!shift && box.width() != 0 && box.height() != 0) {
            const QRectF pulled = spanned(anchor, p);
            // Without shift the proportions hold and the larger ratio wins: a 100 by 50 stamp
            // pulled to 60 by 40 takes 0.8 and becomes 80 by 40.
            const double s = std::max(pulled.width() / box.width(), pulled.height() / box.height());
            const double w = std::max(Rounding::roundHalfAway(box.width() * s), 2.0);
            const double h = std::max(Rounding::roundHalfAway(box.height() * s), 2.0);
            corner = anchor + QPointF(p.x() < anchor.x() ? -w : w, p.y() < anchor.y() ? -h : h);
        }
        edited.a = anchor;
        edited.b = corner;
        edited.size = std::max({std::abs(corner.x() - anchor.x()), std::abs(corner.y() - anchor.y()), 2.0});
        return edited;
    }
    default: {
        if (index == 4) {
            edited.tail = p;
            return edited;
        }
        const QPointF anchor = points[(index + 2) % 4];
        QPointF delta = p - anchor;
        if (shift) {
            const double m = std::max(std::abs(delta.x()), std::abs(delta.y()));
            delta = QPointF(std::copysign(m, delta.x()), std::copysign(m, delta.y()));
        }
        // The fixed corner becomes `a` and the dragged one `b`, so in the result the dragged
        // corner has index 2, whatever its index was before.
        edited.a = anchor;
        edited.b = anchor + delta;
        return edited;
    }
    }
}

MarkObject MarkObject::resizingStamp(double newSize, const std::optional<StampArt> &newArt) const
{
    if (tool != Tool::stamp)
        return *this;
    MarkObject resized = *this;
    const QRectF box = rect();
    // Different art is fitted afresh round the old centre, even at an unchanged size. With the
    // same art the present box is scaled, which keeps any stretching; a `size` of 0 gives no
    // ratio, so the box then stays.
    if (newArt && (!stamp || !(*stamp == *newArt))) {
        const QRectF fitted = newArt->box(newSize, box.center());
        resized.a = fitted.topLeft();  // the lower-left corner in y-up canvas units
        resized.b = fitted.bottomRight();
        resized.stamp = newArt;
    } else if (newSize != size && size > 0) {
        const double r = newSize / size;
        const double w = std::max(Rounding::roundHalfAway(box.width() * r), 1.0);
        const double h = std::max(Rounding::roundHalfAway(box.height() * r), 1.0);
        const QPointF origin = rounded(box.center() - QPointF(w / 2, h / 2));
        resized.a = origin;
        resized.b = origin + QPointF(w, h);
    }
    resized.size = newSize;
    return resized;
}
