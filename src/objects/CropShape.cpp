/*
 * Names the crop shapes and computes crop frames that hold a width-to-height ratio inside given
 * bounds. A table supplies the names, titles and fixed ratios; the ratio then drives either a
 * fresh fitted frame or the frame that follows a dragged handle. Both work out an unrounded width
 * first, limit it by the room there is, and derive the height from it.
 */
#include "objects/CropShape.h"

#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

struct Row {
    CropShape value;
    const char16_t *rawValue;
    const char16_t *title;
    double ratio;  // 0 for free and picture, which have no fixed ratio
};

constexpr Row rows[] = {
    {CropShape::free, u"free", u"Any Shape", 0},
    {CropShape::picture, u"picture", u"Same as Picture", 0},
    {CropShape::square, u"square", u"Square", 1},
    {CropShape::wide4x3, u"wide4x3", u"4 : 3", 4.0 / 3.0},
    {CropShape::wide3x2, u"wide3x2", u"3 : 2", 1.5},
    {CropShape::wide16x9, u"wide16x9", u"16 : 9", 16.0 / 9.0},
    {CropShape::tall3x4, u"tall3x4", u"3 : 4", 0.75},
    {CropShape::tall2x3, u"tall2x3", u"2 : 3", 2.0 / 3.0},
    {CropShape::tall9x16, u"tall9x16", u"9 : 16", 0.5625},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

const Row &row(CropShape shape) { return rowOf(rows, shape); }

double rounded(double v) { return Rounding::roundHalfAway(v); }

// A wanted length below 1, or not a number, counts as 1.
double atLeastOne(double v) { return std::isnan(v) || v < 1 ? 1 : v; }

} // namespace

QString rawValue(CropShape shape) { return QString::fromUtf16(row(shape).rawValue); }

template <>
std::optional<CropShape> fromRawValue<CropShape>(QStringView text)
{
    for (const Row &r : rows)
        if (text == QStringView(r.rawValue))
            return r.value;
    return std::nullopt;
}

template <>
const QList<CropShape> &allCases<CropShape>()
{
    return casesOf<CropShape>(rows);
}

QString title(CropShape shape) { return QString::fromUtf16(row(shape).title); }

std::optional<double> ratio(CropShape shape, double canvasWidth, double canvasHeight)
{
    // The two shapes whose table ratio is 0 must be caught before the default, since the rectangle
    // functions divide by the ratio.
    switch (shape) {
    case CropShape::free:
        return std::nullopt;
    case CropShape::picture:
        return canvasWidth / canvasHeight;
    default:
        return row(shape).ratio;
    }
}

// The width is limited by the bounds' width or by their height times the ratio, whichever is less.
// For 16 : 9 in 100 × 100 the width is 100 and the height 56.25, rounded to 56; centred on (50,
// 50) the frame starts at (0, 22).
QRectF fittedRect(std::optional<QPointF> centre, double ratio, const QRectF &bounds)
{
    const double W = bounds.width(), H = bounds.height();
    const double w = std::min(ratio * H, W);
    const double h = w / ratio;
    // Rounding up could pass bounds of fractional size, so the bounds have the last word.
    const double width = std::min(std::max(rounded(w), 1.0), W);
    const double height = std::min(std::max(rounded(h), 1.0), H);
    const QPointF c = centre.value_or(bounds.center());
    double x = rounded(c.x() - width / 2);
    double y = rounded(c.y() - height / 2);
    // The size already fits the bounds, so pushing the frame off one edge cannot push it past the
    // opposite one.
    x = std::min(std::max(x, bounds.left()), bounds.right() - width);
    y = std::min(std::max(y, bounds.top()), bounds.bottom() - height);
    return QRectF(x, y, width, height);
}

// Even handles are corners and pivot on the opposite corner; odd ones are edges, which hold the
// opposite edge and grow evenly about the middle of the frame. The ratio must be positive, and the
// start frame is expected to lie inside the bounds, because the room is measured from its edges.
QRectF draggedCropRect(int handle, const QRectF &start, QPointF p, double ratio, const QRectF &bounds)
{
    // QRectF's top() is the smaller y, which in y-up canvas terms is minY.
    const QRectF r = start.normalized();
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    const double bMinX = bounds.left(), bMaxX = bounds.right(), bMinY = bounds.top(), bMaxY = bounds.bottom();
    // A negative handle acts as 1 too, the bottom edge, which the last branch deals with.
    if (handle < 0 || handle > 7)
        handle = 1;

    if (handle % 2 == 0) {
        QPointF f;
        bool left = false, below = false;
        // `f` is the corner that stays put; the flags tell on which side of it the frame lies.
        switch (handle) {
        case 0: f = {maxX, maxY}; left = true; below = true; break;
        case 2: f = {minX, maxY}; left = false; below = true; break;
        case 4: f = {minX, minY}; left = false; below = false; break;
        default: f = {maxX, minY}; left = true; below = false; break;
        }
        double px = p.x(), py = p.y();
        // The pointer is held at least one unit to its own side of the fixed corner, so dragging
        // across that corner cannot flip the frame.
        px = left ? std::min(px, f.x() - 1) : std::max(px, f.x() + 1);
        py = below ? std::min(py, f.y() - 1) : std::max(py, f.y() + 1);
        const double roomX = left ? f.x() - bMinX : bMaxX - f.x();
        const double roomY = below ? f.y() - bMinY : bMaxY - f.y();
        // The pointer's height is turned into a width, and the larger wish wins before the room
        // limits it. From a corner at (0, 0) with ratio 1.5, a pointer at (30, 40) asks for
        // max(30, 60) = 60, which gives a 60 × 40 frame.
        const double w = std::min({std::max(std::fabs(px - f.x()), std::fabs(py - f.y()) * ratio), roomX,
                                   roomY * ratio});
        const double width = std::max(rounded(w), 1.0);
        // Taken from the unrounded width so that rounding errors do not add up: at ratio 2 : 3, a
        // width of 10.4 gives 16, where the rounded 10 would give 15.
        const double height = std::max(rounded(w / ratio), 1.0);
        return QRectF(left ? f.x() - width : f.x(), below ? f.y() - height : f.y(), width, height);
    }

    if (handle == 3 || handle == 7) {
        const double c = (minY + maxY) / 2;
        const double wanted = atLeastOne(handle == 3 ? p.x() - minX : maxX - p.x());
        const double room = handle == 3 ? bMaxX - minX : maxX - bMinX;
        // The height spreads equally both ways from `c`, so the nearer bound decides. With `c` 30
        // above the lower bound and ratio 1.5, the width can reach 2 × 30 × 1.5 = 90.
        const double cap = 2 * std::min(bMaxY - c, c - bMinY) * ratio;
        const double w = std::min({wanted, room, cap});
        const double width = std::max(rounded(w), 1.0);
        const double height = std::max(rounded(w / ratio), 1.0);
        const double x = handle == 3 ? minX : maxX - width;
        // An odd height around a whole centre would start on a half: c = 30 and height 25 give
        // 17.5, floored to 17. The max() stops that step from leaving the bounds.
        const double y = std::max(std::floor(c - height / 2), bMinY);
        return QRectF(x, y, width, height);
    }

    // Handles 5 and 1: the top or bottom edge moves.
    const double c = (minX + maxX) / 2;
    const double wanted = atLeastOne(handle == 5 ? p.y() - minY : maxY - p.y());
    const double room = handle == 5 ? bMaxY - minY : maxY - bMinY;
    // The drag sets a height here, so it and the vertical room are multiplied by the ratio; the
    // sideways limit is a width already.
    const double w = std::min({ratio * wanted, 2 * std::min(bMaxX - c, c - bMinX), room * ratio});
    const double width = std::max(rounded(w), 1.0);
    const double height = std::max(rounded(w / ratio), 1.0);
    const double x = std::max(std::floor(c - width / 2), bMinX);
    const double y = handle == 5 ? minY : maxY - height;
    return QRectF(x, y, width, height);
}
