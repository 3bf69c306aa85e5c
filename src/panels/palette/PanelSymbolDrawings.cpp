#include "panels/palette/SymbolDrawings.h"

#include <QTransform>

namespace {

QPainterPath filledEllipse(QPointF centre, double rx, double ry)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(centre, rx, ry);
    return path;
}

// The almond of the eye: two arcs meeting at the corners.
QPainterPath eyeOutline()
{
    QPainterPath path(QPointF(2.5, 12));
    path.quadTo(QPointF(12, 2.5), QPointF(21.5, 12));
    path.quadTo(QPointF(12, 21.5), QPointF(2.5, 12));
    path.closeSubpath();
    return path;
}

QPainterPath eye()
{
    return unitedSymbolParts({strokedSymbolLine(eyeOutline(), 1.7), filledEllipse({12, 12}, 3.2, 3.2)});
}

QPainterPath eyeSlash()
{
    const QPainterPath slash = symbolLine({4.5, 3.5}, {19.5, 20.5});
    // The eye gives way around the slash, so the line reads over it.
    const QPainterPath gap = strokedSymbolLine(slash, 4.6);
    const QPainterPath open = eye().subtracted(gap);
    return unitedSymbolParts({open, strokedSymbolLine(slash, 1.8)});
}

QPainterPath plusSquareOnSquare()
{
    const QRectF front(7.5, 7.5, 13.5, 13.5);
    const QPainterPath back = strokedSymbolLine(symbolRoundedRect(QRectF(3, 3, 13.5, 13.5), 2.6), 1.6)
                                  .subtracted(symbolRoundedRect(front.adjusted(-1.4, -1.4, 1.4, 1.4), 3.6));
    QPainterPath plus = symbolLine({14.25, 10.8}, {14.25, 17.7});
    plus.moveTo(10.8, 14.25);
    plus.lineTo(17.7, 14.25);
    return unitedSymbolParts({back, strokedSymbolLine(symbolRoundedRect(front, 2.6), 1.6), strokedSymbolLine(plus, 1.7)});
}

QPainterPath arrowUp()
{
    QPainterPath path = symbolLine({12, 20.5}, {12, 4});
    path.moveTo(5.5, 10.5);
    path.lineTo(12, 4);
    path.lineTo(18.5, 10.5);
    return strokedSymbolLine(path, 1.9);
}

QPainterPath arrowDown()
{
    return QTransform(1, 0, 0, -1, 0, 24).map(arrowUp());
}

QPainterPath trash()
{
    QPainterPath can(QPointF(5.8, 7));
    can.lineTo(7, 20);
    can.quadTo(7.2, 21.3, 8.6, 21.3);
    can.lineTo(15.4, 21.3);
    can.quadTo(16.8, 21.3, 17, 20);
    can.lineTo(18.2, 7);
    QPainterPath lid = symbolLine({3.8, 6.6}, {20.2, 6.6});
    QPainterPath handle(QPointF(9, 6.4));
    handle.lineTo(9.4, 3.6);
    handle.lineTo(14.6, 3.6);
    handle.lineTo(15, 6.4);
    QPainterPath ribs = symbolLine({10, 10}, {10.3, 18});
    ribs.moveTo(14, 10);
    ribs.lineTo(13.7, 18);
    return unitedSymbolParts({strokedSymbolLine(can, 1.6), strokedSymbolLine(lid, 1.7), strokedSymbolLine(handle, 1.5),
                              strokedSymbolLine(ribs, 1.4)});
}

QPainterPath playFill()
{
    QPainterPath triangle(QPointF(7, 4.5));
    triangle.lineTo(19.5, 12);
    triangle.lineTo(7, 19.5);
    triangle.closeSubpath();
    // Softened corners: the outline's round joins around the fill.
    return unitedSymbolParts({triangle, strokedSymbolLine(triangle, 1.6)});
}

QPainterPath stopFill()
{
    return symbolRoundedRect(QRectF(5.5, 5.5, 13, 13), 2.6);
}

// Three squares stacked towards the bottom right, the front one filled.
QPainterPath stackDownRight()
{
    const QRectF front(8.5, 8.5, 12, 12);
    const QPainterPath frontShape = symbolRoundedRect(front, 2.4);
    const QPainterPath middle = strokedSymbolLine(symbolRoundedRect(front.translated(-3, -3), 2.4), 1.4)
                                    .subtracted(symbolRoundedRect(front.adjusted(-1.3, -1.3, 1.3, 1.3), 3.4));
    const QPainterPath back = strokedSymbolLine(symbolRoundedRect(front.translated(-6, -6), 2.4), 1.4)
                                  .subtracted(symbolRoundedRect(front.translated(-3, -3).adjusted(-1.3, -1.3, 1.3, 1.3), 3.4));
    return unitedSymbolParts({frontShape, middle, back});
}

const SymbolDrawing drawings[] = {
    {"eye.slash", eyeSlash},
    {"plus.square.on.square", plusSquareOnSquare},
    {"arrow.up", arrowUp},
    {"arrow.down", arrowDown},
    {"trash", trash},
    {"play.fill", playFill},
    {"stop.fill", stopFill},
    {"square.stack.3d.down.right", stackDownRight},
};

} // namespace

std::span<const SymbolDrawing> panelSymbolDrawings()
{
    return drawings;
}
