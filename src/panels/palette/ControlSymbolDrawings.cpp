#include "panels/palette/SymbolDrawings.h"

#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

// An arrow along a line, its head a small filled triangle at `to`.
QPainterPath arrow(QPointF from, QPointF to)
{
    const QLineF shaft(from, to);
    const QPointF d = (to - from) / shaft.length();
    const QPointF n(-d.y(), d.x());
    const QPointF tip = to;
    const QPointF base = to - 4.6 * d;
    return unitedSymbolParts({strokedSymbolLine(symbolLine(from, base + 0.6 * d), 1.8),
                              polygon({tip, base + 3.4 * n, base - 3.4 * n})});
}

QPainterPath swapArrows()
{
    return unitedSymbolParts({arrow({3.5, 8}, {20.5, 8}), arrow({20.5, 16}, {3.5, 16})});
}

// An open circle turning left, its head at the top.
QPainterPath counterclockwise()
{
    const QPointF centre(12, 12.6);
    const double r = 7.6;
    const QRectF box(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
    constexpr double start = 130;
    constexpr double sweep = 300;
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, sweep);
    const double end = (start + sweep) * std::numbers::pi / 180;
    const QPointF e = centre + QPointF(r * std::cos(end), -r * std::sin(end));
    // Travelling counterclockwise on screen.
    const QPointF d(-std::sin(end), -std::cos(end));
    const QPointF n(-d.y(), d.x());
    return unitedSymbolParts({strokedSymbolLine(arc, 1.8), polygon({e + 2.8 * d, e - 2.2 * d + 3.4 * n, e - 2.2 * d - 3.4 * n})});
}

// A rectangle of alternating squares.
QPainterPath checkerboardRectangle()
{
    QPainterPath squares;
    squares.setFillRule(Qt::WindingFill);
    const double side = 4;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if ((row + column) % 2 == 0)
                squares.addRect(QRectF(4 + column * side, 6 + row * side, side, side));
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(QRectF(3, 5, 18, 14), 2.2), 1.6), squares});
}

// A dropper, bulb up and to the right, tip down and to the left.
QPainterPath eyedropper()
{
    const QPainterPath bulb = symbolRoundedRect(QRectF(9.4, 1.4, 5.2, 6.6), 2.6);
    const QPainterPath collar = symbolRoundedRect(QRectF(7.6, 7.6, 8.8, 2.4), 1);
    const QPainterPath tube = strokedSymbolLine(symbolRoundedRect(QRectF(10.1, 10, 3.8, 8.6), 1), 1.5);
    const QPainterPath tip = polygon({{10.6, 18.4}, {13.4, 18.4}, {12, 22.4}});
    const QPainterPath upright = unitedSymbolParts({bulb, collar, tube, tip});
    return QTransform().translate(12, 12).rotate(45).translate(-12, -12).map(upright);
}

QPainterPath plus()
{
    return unitedSymbolParts({strokedSymbolLine(symbolLine({12, 4.5}, {12, 19.5}), 2.2),
                              strokedSymbolLine(symbolLine({4.5, 12}, {19.5, 12}), 2.2)});
}

const QRectF frontSquare(2.6, 8.4, 13, 13);
const QRectF backSquare(8.4, 2.6, 13, 13);

// Two offset squares, outlined; the back one shows only outside the front one.
QPainterPath squareOnSquare()
{
    const QPainterPath hidden = symbolRoundedRect(frontSquare.adjusted(-1.6, -1.6, 1.6, 1.6), 3.6);
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(frontSquare, 2.4), 1.6),
                              strokedSymbolLine(symbolRoundedRect(backSquare, 2.4), 1.6).subtracted(hidden)});
}

// The same squares filled, a little air between them.
QPainterPath squareFillOnSquareFill()
{
    const QPainterPath hidden = symbolRoundedRect(frontSquare.adjusted(-1.6, -1.6, 1.6, 1.6), 3.6);
    return unitedSymbolParts({symbolRoundedRect(frontSquare, 2.4), symbolRoundedRect(backSquare, 2.4).subtracted(hidden)});
}

QPainterPath chevronDown()
{
    QPainterPath path(QPointF(5.5, 8.8));
    path.lineTo(12, 15.3);
    path.lineTo(18.5, 8.8);
    return strokedSymbolLine(path, 2.6);
}

const SymbolDrawing drawings[] = {
    {"arrow.left.arrow.right", swapArrows},
    {"arrow.counterclockwise", counterclockwise},
    {"checkerboard.rectangle", checkerboardRectangle},
    {"eyedropper", eyedropper},
    {"plus", plus},
    {"square.on.square", squareOnSquare},
    {"square.fill.on.square.fill", squareFillOnSquareFill},
    {"chevron.down", chevronDown},
};

} // namespace

std::span<const SymbolDrawing> controlSymbolDrawings()
{
    return drawings;
}
