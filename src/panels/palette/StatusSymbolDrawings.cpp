/*
 * Draws a group of interface symbols as filled paths. Each function lays out lines and outlines in
 * a box 24 units wide with y growing downwards, turns the lines into filled strokes and, where
 * there are several parts, merges them. The functions hold no state and take no input that varies
 * between calls, so the table at the end only pairs a name with a function pointer. A caller walks
 * the span from statusSymbolDrawings and calls draw on an entry to get its path.
 */
#include "panels/palette/SymbolDrawings.h"

#include <QPainterPathStroker>

namespace {

// The path stays open, so a stroke made from it ends in caps instead of joining back to the first
// point. An empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (QPointF point : points) {
        // Without the moveTo the first lineTo would draw a segment from (0, 0).
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

// The radius runs to the middle of the band: radius 7 and width 1.6 fill from 6.2 to 7.8.
QPainterPath ring(QPointF centre, double radius, double width)
{
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    return strokedSymbolLine(circle, width);
}

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath minus()
{
    return strokedSymbolLine(symbolLine({6, 12}, {18, 12}), 2);
}

QPainterPath chevronLeft()
{
    return strokedSymbolLine(polyline({{14.5, 5.5}, {8.5, 12}, {14.5, 18.5}}), 2);
}

QPainterPath chevronRight()
{
    // Mirrors chevronLeft about x = 12, so 14.5 becomes 9.5 and 8.5 becomes 15.5; change the two
    // together.
    return strokedSymbolLine(polyline({{9.5, 5.5}, {15.5, 12}, {9.5, 18.5}}), 2);
}

// A selection's marching outline, standing still.
QPainterPath rectangleDashed()
{
    QPainterPath frame;
    frame.addRect(QRectF(3.5, 5.5, 17, 13));
    // strokedSymbolLine offers neither dashes nor flat caps, so this one sets up its own stroker.
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    // Dash lengths count in pen widths: 2.2 × 1.6 gives dashes of 3.52 units and 1.6 × 1.6 gaps of
    // 2.56. Round caps would eat 1.6 of each gap.
    stroker.setDashPattern({2.2, 1.6});
    QPainterPath dashes = stroker.createStroke(frame);
    dashes.setFillRule(Qt::WindingFill);
    return unitedSymbolParts({dashes});
}

// Cross hairs in a ring, with a dot at the middle.
QPainterPath scope()
{
    return unitedSymbolParts({ring({12, 12}, 7, 1.6), strokedSymbolLine(symbolLine({12, 2}, {12, 6.5}), 1.6),
                              strokedSymbolLine(symbolLine({12, 17.5}, {12, 22}), 1.6),
                              strokedSymbolLine(symbolLine({2, 12}, {6.5, 12}), 1.6),
                              strokedSymbolLine(symbolLine({17.5, 12}, {22, 12}), 1.6), disc({12, 12}, 1.6)});
}

// A magnifier whose lens holds a diagonal double arrow: fitting the picture.
QPainterPath fitMagnifier()
{
    const QPointF lens(10, 10);
    QPainterPath arrows = polyline({{7, 7}, {13, 13}});
    // addPath starts a new subpath, so each arrow head touches the shaft at its corner without a
    // stray connecting line.
    arrows.addPath(polyline({{7, 9.6}, {7, 7}, {9.6, 7}}));
    arrows.addPath(polyline({{13, 10.4}, {13, 13}, {10.4, 13}}));
    return unitedSymbolParts({ring(lens, 7, 1.7), strokedSymbolLine(symbolLine({15.3, 15.3}, {21, 21}), 2.2),
                              strokedSymbolLine(arrows, 1.4)});
}

QPainterPath eye()
{
    QPainterPath almond(QPointF(2, 12));
    // A quadratic curve goes half way to its control point: the lid peaks at y = 6.75, not at 1.5.
    almond.quadTo(QPointF(12, 1.5), QPointF(22, 12));
    almond.quadTo(QPointF(12, 22.5), QPointF(2, 12));
    almond.closeSubpath();
    return unitedSymbolParts({strokedSymbolLine(almond, 1.6), disc({12, 12}, 3.4)});
}

// An open box with an arrow leaving it upwards.
QPainterPath squareAndArrowUp()
{
    return unitedSymbolParts({strokedSymbolLine(polyline({{8.5, 10}, {5, 10}, {5, 21}, {19, 21}, {19, 10}, {15.5, 10}}), 1.6),
                              strokedSymbolLine(symbolLine({12, 3}, {12, 15}), 1.6),
                              strokedSymbolLine(polyline({{8.2, 6.8}, {12, 3}, {15.8, 6.8}}), 1.6)});
}

// A window whose top bar is filled: the tool bar.
QPainterPath menubarRectangle()
{
    // The 1.6 stroke reaches 0.8 beyond this rectangle, so the window covers 2 to 22 across and 4
    // to 20 down.
    const QRectF window(2.8, 4.8, 18.4, 14.4);
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(window, 2.5), 1.6),
                              symbolRoundedRect(QRectF(2.8, 4.8, 18.4, 5), 2.5)});
}

// Two arrows leaving the middle along the diagonal: the canvas filling the window.
QPainterPath arrowsOutward()
{
    QPainterPath a = polyline({{10, 10}, {4, 4}});
    a.addPath(polyline({{4, 9.4}, {4, 4}, {9.4, 4}}));
    QPainterPath b = polyline({{14, 14}, {20, 20}});
    b.addPath(polyline({{20, 14.6}, {20, 20}, {14.6, 20}}));
    return unitedSymbolParts({strokedSymbolLine(a, 1.8), strokedSymbolLine(b, 1.8)});
}

// A window with a panel on one side, two short lines in the panel.
QPainterPath sidebar(bool right)
{
    const QRectF window(2.8, 4.8, 18.4, 14.4);
    // The right-hand values mirror the left ones about x = 12: 9 becomes 15, and the lines from
    // 4.9 to 6.8 become 17.2 to 19.1.
    const double divider = right ? 15 : 9;
    const double lineFrom = right ? 17.2 : 4.9;
    const double lineTo = right ? 19.1 : 6.8;
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(window, 2.5), 1.6),
                              strokedSymbolLine(symbolLine({divider, 5}, {divider, 19}), 1.6),
                              strokedSymbolLine(symbolLine({lineFrom, 8.6}, {lineTo, 8.6}), 1.3),
                              strokedSymbolLine(symbolLine({lineFrom, 11.4}, {lineTo, 11.4}), 1.3)});
}

// The table takes functions without arguments, hence a wrapper for each side.
QPainterPath sidebarLeft()
{
    return sidebar(false);
}

QPainterPath sidebarRight()
{
    return sidebar(true);
}

const SymbolDrawing drawings[] = {
    {"minus", minus},
    {"chevron.left", chevronLeft},
    {"chevron.right", chevronRight},
    {"rectangle.dashed", rectangleDashed},
    {"scope", scope},
    {"arrow.up.left.and.down.right.magnifyingglass", fitMagnifier},
    {"eye", eye},
    {"square.and.arrow.up", squareAndArrowUp},
    {"menubar.rectangle", menubarRectangle},
    {"arrow.up.left.and.arrow.down.right", arrowsOutward},
    {"sidebar.left", sidebarLeft},
    {"sidebar.right", sidebarRight},
};

} // namespace

// The span points into a static array, so it stays valid for as long as the program runs.
std::span<const SymbolDrawing> statusSymbolDrawings()
{
    return drawings;
}
