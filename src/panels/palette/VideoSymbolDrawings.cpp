/*
 * Builds named symbols as filled paths on a 24-unit square and hands them out as one table. The
 * functions work from fixed coordinates and keep no state; triangle, speaker and arc supply pieces
 * that several symbols share. Lines are turned into outlines and merged with the solid parts, so a
 * finished symbol needs only a fill. A caller takes the table from videoSymbolDrawings and calls
 * the function stored beside a name.
 */
#include "panels/palette/SymbolDrawings.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    // Softened corners: the outline's round joins around the fill.
    return unitedSymbolParts({path, strokedSymbolLine(path, 1.4)});
}

// Two triangles pointing right, tips touching the next one's base.
QPainterPath forwardFill()
{
    // The softening stroke adds 0.7 on either side, so the first tip reaches 12.7 and the second
    // base 11.3: the two overlap and merge into one shape.
    return unitedSymbolParts({triangle({2.5, 6}, {12, 12}, {2.5, 18}), triangle({12, 6}, {21.5, 12}, {12, 18})});
}

QPainterPath backwardFill()
{
    // Mirrors x to 24 - x: the left edge at 2.5 lands on 21.5, and the middle at 12 stays put.
    return QTransform(-1, 0, 0, 1, 24, 0).map(forwardFill());
}

QPainterPath pauseFill()
{
    return unitedSymbolParts({symbolRoundedRect(QRectF(6, 4.5, 4, 15), 1.2), symbolRoundedRect(QRectF(14, 4.5, 4, 15), 1.2)});
}

// The disc of the large play button; its triangle is the second layer, drawn apart
// (playCircleTriangle), so the two can take different opacities.
QPainterPath playCircleFill()
{
    QPainterPath disc;
    disc.setFillRule(Qt::WindingFill);
    disc.addEllipse(QPointF(12, 12), 10.5, 10.5);
    return disc;
}

QPainterPath playCircleTriangle()
{
    // The corners' x values average 12.07, so the triangle's centre of mass, not the middle of its
    // bounds at 13.3, sits on the disc's centre.
    return triangle({9.6, 7.4}, {17, 12}, {9.6, 16.6});
}

QPainterPath speaker()
{
    QPainterPath body(QPointF(2.5, 9));
    body.lineTo(6.5, 9);
    body.lineTo(11.5, 4.5);
    body.lineTo(11.5, 19.5);
    body.lineTo(6.5, 15);
    body.lineTo(2.5, 15);
    body.closeSubpath();
    return unitedSymbolParts({body, strokedSymbolLine(body, 1.2)});
}

QPainterPath speakerSlashFill()
{
    return unitedSymbolParts({speaker(), strokedSymbolLine(symbolLine({14.5, 9}, {20.5, 15}), 1.8),
                              strokedSymbolLine(symbolLine({20.5, 9}, {14.5, 15}), 1.8)});
}

QPainterPath arc(double radius, double sweep)
{
    const QRectF box(QPointF(11 - radius, 12 - radius), QSizeF(2 * radius, 2 * radius));
    QPainterPath path;
    // Qt measures angles counter-clockwise from three o'clock, so a sweep of 80 runs from 40
    // degrees above the axis down to 40 below it, bulging away from the speaker.
    path.arcMoveTo(box, sweep / 2);
    path.arcTo(box, sweep / 2, -sweep);
    return path;
}

QPainterPath speakerWaveFill()
{
    return unitedSymbolParts({speaker(), strokedSymbolLine(arc(5, 80), 1.7), strokedSymbolLine(arc(9, 90), 1.7)});
}

// A square open at the top right, a pencil writing into it.
QPainterPath squareAndPencil()
{
    // This path stays open: closing it would draw a line from (19.5, 12) to (12, 4.5), straight
    // across the pencil.
    QPainterPath square(QPointF(12, 4.5));
    square.lineTo(6, 4.5);
    square.quadTo(3.5, 4.5, 3.5, 7);
    square.lineTo(3.5, 18);
    square.quadTo(3.5, 20.5, 6, 20.5);
    square.lineTo(17, 20.5);
    square.quadTo(19.5, 20.5, 19.5, 18);
    square.lineTo(19.5, 12);
    QPainterPath pencil(QPointF(18.6, 2.6));
    pencil.lineTo(21.4, 5.4);
    pencil.lineTo(12.4, 14.4);
    pencil.lineTo(8.8, 15.2);
    pencil.lineTo(9.6, 11.6);
    pencil.closeSubpath();
    return unitedSymbolParts({strokedSymbolLine(square, 1.6), pencil, strokedSymbolLine(pencil, 0.8)});
}

// A rounded triangle with an exclamation mark cut out of it.
QPainterPath exclamationTriangle()
{
    QPainterPath outline(QPointF(12, 3));
    outline.lineTo(21.5, 20);
    outline.lineTo(2.5, 20);
    outline.closeSubpath();
    const QPainterPath filled = unitedSymbolParts({outline, strokedSymbolLine(outline, 2)});
    QPainterPath mark;
    mark.setFillRule(Qt::WindingFill);
    mark.addRoundedRect(QRectF(10.9, 8, 2.2, 7.2), 1.1, 1.1);
    mark.addEllipse(QPointF(12, 17.4), 1.3, 1.3);
    // Subtracting makes real holes, so the background shows through the mark. The bar ends at 15.2
    // and the dot starts at 16.1, which leaves 0.9 of solid between them.
    return filled.subtracted(mark);
}

// A square of dashes around a question mark: something that cannot be shown.
QPainterPath questionmarkSquareDashed()
{
    QPainterPath square;
    square.addRoundedRect(QRectF(3, 3, 18, 18), 4, 4);
    QPainterPathStroker dashes;
    dashes.setWidth(1.6);
    dashes.setCapStyle(Qt::FlatCap);
    dashes.setJoinStyle(Qt::RoundJoin);
    // Dash lengths count in pen widths: 2.2 and 1.6 at a width of 1.6 give dashes of 3.52 and gaps
    // of 2.56. Round or square caps would add 0.8 to both ends of a dash and nearly close the
    // gaps.
    dashes.setDashPattern(QList<qreal>{2.2, 1.6});
    QPainterPath outline = dashes.createStroke(square);
    // Overlapping pieces of the stroke would cancel into holes under the default odd-even rule.
    outline.setFillRule(Qt::WindingFill);
    QPainterPath hook(QPointF(9.2, 9.6));
    hook.cubicTo(9.2, 7.6, 10.6, 6.8, 12, 6.8);
    hook.cubicTo(13.6, 6.8, 14.8, 7.9, 14.8, 9.4);
    hook.cubicTo(14.8, 11.4, 12, 11.6, 12, 13.8);
    QPainterPath dot;
    dot.setFillRule(Qt::WindingFill);
    dot.addEllipse(QPointF(12, 16.9), 1.2, 1.2);
    return unitedSymbolParts({outline, strokedSymbolLine(hook, 1.8), dot});
}

// A cross of two round-capped strokes: close.
QPainterPath xmark()
{
    return unitedSymbolParts({strokedSymbolLine(symbolLine({6, 6}, {18, 18}), 2),
                              strokedSymbolLine(symbolLine({18, 6}, {6, 18}), 2)});
}

const SymbolDrawing drawings[] = {
    {"backward.fill", backwardFill},
    {"forward.fill", forwardFill},
    {"pause.fill", pauseFill},
    {"play.circle.fill", playCircleFill},
    {"play.circle.fill.triangle", playCircleTriangle},
    {"speaker.slash.fill", speakerSlashFill},
    {"speaker.wave.2.fill", speakerWaveFill},
    {"square.and.pencil", squareAndPencil},
    {"exclamationmark.triangle", exclamationTriangle},
    {"questionmark.square.dashed", questionmarkSquareDashed},
    {"xmark", xmark},
};

} // namespace

std::span<const SymbolDrawing> videoSymbolDrawings()
{
    return drawings;
}
