#include "panels/palette/SymbolDrawings.h"

#include <QPainterPathStroker>
#include <QTransform>

QPainterPath strokedSymbolLine(const QPainterPath &path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

QPainterPath unitedSymbolParts(std::initializer_list<QPainterPath> parts)
{
    // Boolean union respects each part's own fill rule, so strokes and filled shapes may
    // overlap in any orientation; simplified() leaves one odd-even path with no crossings.
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    for (const QPainterPath &part : parts)
        all = all.united(part);
    return all.simplified();
}

QPainterPath symbolLine(QPointF from, QPointF to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath symbolRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

namespace {

// The pin's head, neck and base as one silhouette; the needle apart.
QPainterPath pinHead()
{
    QPainterPath neck;
    neck.setFillRule(Qt::WindingFill);
    neck.addRect(QRectF(9.6, 5, 4.8, 6.5));
    return unitedSymbolParts({symbolRoundedRect(QRectF(7.5, 2.2, 9, 3.4), 1.7), neck,
                              symbolRoundedRect(QRectF(5.8, 10.8, 12.4, 3.4), 1.7)});
}

QPainterPath pinNeedle()
{
    return strokedSymbolLine(symbolLine({12, 14}, {12, 21.6}), 1.7);
}

QPainterPath pin()
{
    return unitedSymbolParts({strokedSymbolLine(pinHead(), 1.6), pinNeedle()});
}

QPainterPath pinFill()
{
    return unitedSymbolParts({pinHead(), strokedSymbolLine(pinHead(), 1.6), pinNeedle()});
}

// A framed picture, hill and sun, with a second frame tilted behind it.
QPainterPath photoOnRectangleAngled()
{
    const QRectF front(2.4, 8.2, 15, 12);
    QPainterPath back = symbolRoundedRect(QRectF(7, 3.2, 14.6, 11.6), 1.8);
    back = QTransform().translate(14.3, 9).rotate(-12).translate(-14.3, -9).map(back);
    // The back frame shows only outside the front one, with a little air between them.
    const QPainterPath hidden = symbolRoundedRect(front.adjusted(-1.6, -1.6, 1.6, 1.6), 3);
    const QPainterPath backOutline = strokedSymbolLine(back, 1.5).subtracted(hidden);

    QPainterPath sun;
    sun.setFillRule(Qt::WindingFill);
    sun.addEllipse(QPointF(6.6, 12.3), 1.6, 1.6);
    QPainterPath hill;
    hill.setFillRule(Qt::WindingFill);
    hill.moveTo(4.2, 18.6);
    hill.lineTo(8.6, 14.4);
    hill.lineTo(11, 16.6);
    hill.lineTo(13.2, 13.6);
    hill.lineTo(15.6, 18.6);
    hill.closeSubpath();
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(front, 2), 1.6), backOutline, sun, hill});
}

// Two arrows meeting at the middle along the diagonal: the window drawing back in.
QPainterPath arrowsInward()
{
    QPainterPath a(QPointF(4, 4));
    a.lineTo(10.6, 10.6);
    a.moveTo(10.6, 5.4);
    a.lineTo(10.6, 10.6);
    a.lineTo(5.4, 10.6);
    QPainterPath b(QPointF(20, 20));
    b.lineTo(13.4, 13.4);
    b.moveTo(13.4, 18.6);
    b.lineTo(13.4, 13.4);
    b.lineTo(18.6, 13.4);
    return unitedSymbolParts({strokedSymbolLine(a, 1.8), strokedSymbolLine(b, 1.8)});
}

const SymbolDrawing drawings[] = {
    {"pin", pin},
    {"pin.fill", pinFill},
    {"photo.on.rectangle.angled", photoOnRectangleAngled},
    {"arrow.down.right.and.arrow.up.left", arrowsInward},
};

} // namespace

std::span<const SymbolDrawing> windowSymbolDrawings()
{
    return drawings;
}
