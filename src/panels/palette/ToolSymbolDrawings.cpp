/*
 * Draws the symbols of the tools and of the arrangement and font controls as filled paths in a 24
 * × 24 box with y growing downwards. Small helpers make closed shapes, rings, arrows, dashes and
 * letters; the drawing functions combine them by union, subtraction and intersection, and some
 * draw a shape upright and then turn it. Variants share one function with a parameter and reach
 * the table through wrappers, because a table entry takes no arguments. The letters depend on the
 * application's font, so those paths can differ between machines and need a running GUI
 * application.
 */
#include "panels/palette/SymbolDrawings.h"

#include <QFont>
#include <QTransform>

#include <cmath>
#include <numbers>

// The tools' symbols and those of the arrangement and font controls.

namespace {

// The default stroke width, in units of the 24 × 24 box.
constexpr double line = 1.8;

// addPolygon leaves the last point unconnected, so closeSubpath adds the final side. A stroke of
// the shape then has a join at each corner and no loose ends.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath ellipse(const QRectF &rect)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(rect);
    return path;
}

QPainterPath disc(QPointF centre, double radius)
{
    return ellipse(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)));
}

// Cuts a smaller disc out of a larger one, with the width centred on the radius: radius 8.5 and
// width 1.8 fill from 7.6 to 9.4. The radius must exceed half the width for a hole to remain.
QPainterPath ring(QPointF centre, double radius, double width = line)
{
    return disc(centre, radius + width / 2).subtracted(disc(centre, radius - width / 2));
}

// A QTransform applies the step added last to the points first: `about` moves to the origin, the
// path turns, then it moves back. With y downwards, positive degrees turn clockwise: (12, 2)
// turned by 90 about the middle lands on (22, 12).
QPainterPath rotated(const QPainterPath &path, double degrees, QPointF about = {12, 12})
{
    return QTransform().translate(about.x(), about.y()).rotate(degrees).translate(-about.x(), -about.y()).map(path);
}

// A filled arrow head at `tip` pointing along `direction`.
QPainterPath head(QPointF tip, QPointF direction, double length = 5, double half = 3.6)
{
    // Only the direction's angle counts, not its length, but a zero vector would divide by zero.
    const double norm = std::hypot(direction.x(), direction.y());
    const QPointF d = direction / norm;
    // The normal spreads the base to both sides. For a tip at (12, 2) pointing up, d is (0, -1)
    // and n is (1, 0), so the base corners are (15.6, 7) and (8.4, 7).
    const QPointF n(-d.y(), d.x());
    const QPointF base = tip - length * d;
    return polygon({tip, base + half * n, base - half * n});
}

QPainterPath arrowLine(QPointF from, QPointF to, double width = line)
{
    // The shaft stops 4 units short of the tip while the head is 5 long, so the two overlap and
    // the round cap stays hidden inside the head. From (12, 12) to (12, 2) the shaft ends at y = 6
    // and the head spans 2 to 7. The ends must differ, and lie more than 4 apart for the shaft to
    // run forwards.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    return unitedSymbolParts({strokedSymbolLine(symbolLine(from, to - 4 * d), width), head(to, to - from)});
}

// A dashed outline: every other piece of the path's length.
QPainterPath dashed(const QPainterPath &outline, int pieces, double width = line)
{
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    for (int i = 0; i < pieces; ++i) {
        // Positions are fractions of the path's length. Each dash takes 1.2 of the 2 parts in its
        // period, or 60%: with 8 pieces the first runs from 0 to 0.075 and the next starts at
        // 0.125. The round caps then shorten the visible gap by one stroke width.
        const double from = (2.0 * i) / (2 * pieces);
        const double to = (2.0 * i + 1.2) / (2 * pieces);
        QPainterPath piece(outline.pointAtPercent(from));
        for (double t = from; t <= to; t += 0.01)
            piece.lineTo(outline.pointAtPercent(std::min(t, 1.0)));
        // The steps of 0.01 may stop just before the end, so the exact end point is added.
        piece.lineTo(outline.pointAtPercent(std::min(to, 1.0)));
        all.addPath(strokedSymbolLine(piece, width));
    }
    return unitedSymbolParts({all});
}

// The baseline point is where the first letter starts. No font family is set, so the glyphs come
// from the application's default font, and the pixel size is cut to a whole number.
QPainterPath text(const QString &letters, double pixels, QFont::Weight weight, bool italic, QPointF baseline)
{
    QFont font;
    font.setPixelSize(int(pixels));
    font.setWeight(weight);
    font.setItalic(italic);
    QPainterPath path;
    path.addText(baseline, font, letters);
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Centres a path's bounds on the box's middle.
QPainterPath centred(const QPainterPath &path, QPointF middle = {12, 12})
{
    // The bounds are measured because a glyph's size and side bearings vary with the font.
    // Whatever baseline the caller gave to text() cancels out here.
    const QPointF shift = middle - path.boundingRect().center();
    return path.translated(shift);
}

QPainterPath circleDashed()
{
    QPainterPath outline;
    outline.addEllipse(QRectF(3.5, 3.5, 17, 17));
    return dashed(outline, 8);
}

// A loose loop with a rope hanging from it.
QPainterPath lasso()
{
    QPainterPath loop;
    loop.addEllipse(QRectF(3, 3.5, 18, 11));
    QPainterPath rope(QPointF(8, 13.8));
    rope.cubicTo(QPointF(6, 17), QPointF(9.5, 18.5), QPointF(8.5, 21.5));
    // The small disc sits over the rope's upper end as a knot and hides the joint with the loop.
    return unitedSymbolParts({strokedSymbolLine(loop, line), strokedSymbolLine(rope, line), disc({8, 14}, 1.6)});
}

QPainterPath sparkle(QPointF centre, double r)
{
    // The inner corners lie on the diagonals at 0.28 of the radius, which makes the four points
    // slender: for r = 4 they are 1.12 away from the centre in x and in y.
    const double w = r * 0.28;
    return polygon({centre + QPointF(0, -r), centre + QPointF(w, -w), centre + QPointF(r, 0), centre + QPointF(w, w),
                    centre + QPointF(0, r), centre + QPointF(-w, w), centre + QPointF(-r, 0), centre + QPointF(-w, -w)});
}

// A wand and two sparkles.
QPainterPath wandAndStars()
{
    // The second, thicker stroke continues the wand on the same diagonal as its tip.
    return unitedSymbolParts({strokedSymbolLine(symbolLine({3.5, 20.5}, {14, 10}), 2.4),
                              strokedSymbolLine(symbolLine({13.6, 10.4}, {15.4, 8.6}), 3.6), sparkle({18.5, 5.5}, 4),
                              sparkle({8, 6}, 2.6)});
}

QPainterPath fourWayArrows()
{
    return unitedSymbolParts({arrowLine({12, 12}, {12, 2}), arrowLine({12, 12}, {12, 22}), arrowLine({12, 12}, {2, 12}),
                              arrowLine({12, 12}, {22, 12})});
}

// Two interlocking right angles.
QPainterPath crop()
{
    QPainterPath first(QPointF(6.5, 2.5));
    first.lineTo(6.5, 17.5);
    first.lineTo(21.5, 17.5);
    // This angle is the first one with x and y swapped; the two cross at (6.5, 6.5) and (17.5,
    // 17.5).
    QPainterPath second(QPointF(2.5, 6.5));
    second.lineTo(17.5, 6.5);
    second.lineTo(17.5, 21.5);
    return unitedSymbolParts({strokedSymbolLine(first, 2), strokedSymbolLine(second, 2)});
}

QPainterPath pencil()
{
    // Drawn with the point straight down, which keeps the coordinates simple. The turn by 45
    // degrees then brings the point from (12, 21.6) to about (5.2, 18.8), at the lower left.
    const QPainterPath upright = unitedSymbolParts(
        {strokedSymbolLine(symbolRoundedRect(QRectF(9.6, 2, 4.8, 13.6), 1), 1.6),
         strokedSymbolLine(polygon({{9.6, 15.6}, {14.4, 15.6}, {12, 21.4}}), 1.4), polygon({{11, 19}, {13, 19}, {12, 21.6}}),
         strokedSymbolLine(symbolLine({9.6, 5}, {14.4, 5}), 1.4)});
    return rotated(upright, 45);
}

// A brush, handle up and to the right: a pointed tip, or a round one for the Brushes menu.
QPainterPath brush(bool pointed)
{
    const double left = pointed ? 10 : 9.4, right = pointed ? 14 : 14.6;
    QPainterPath tip(QPointF(left, 13));
    // The two curves mirror each other about x = 12 and meet at the bottom. The pointed tip has
    // its last control points well above the end at y = 23, so the sides close in a sharp point;
    // the round one has them at 21.5, almost level with its end at 22, so the bottom is blunt.
    tip.cubicTo(QPointF(left - (pointed ? 1.6 : 1.4), pointed ? 16.5 : 18), QPointF(pointed ? 10.5 : 10, pointed ? 19.5 : 21.5),
                QPointF(12, pointed ? 23 : 22));
    tip.cubicTo(QPointF(pointed ? 13.5 : 14, pointed ? 19.5 : 21.5), QPointF(right + (pointed ? 1.6 : 1.4), pointed ? 16.5 : 18),
                QPointF(right, 13));
    tip.closeSubpath();
    tip.setFillRule(Qt::WindingFill);
    // Handle, collar and tip overlap a little, the handle ending at 11 with the collar from 10 to
    // 13.4 and the tip from 13, so the union shows no seams.
    const QPainterPath upright = unitedSymbolParts(
        {symbolRoundedRect(QRectF(10.8, 0.5, 2.4, 10.5), 1.2), symbolRoundedRect(QRectF(left - 0.4, 10, right - left + 0.8, 3.4), 0.8), tip});
    return rotated(upright, 40);
}

QPainterPath paintbrushPointed() { return brush(true); }
QPainterPath paintbrush() { return brush(false); }

// A chisel-tip marker.
QPainterPath highlighter()
{
    // The last polygon is the nib: its end slants from y = 19.5 on one side to 22 on the other.
    const QPainterPath upright = unitedSymbolParts(
        {strokedSymbolLine(symbolRoundedRect(QRectF(8.5, 1.5, 7, 11), 1.4), 1.6),
         strokedSymbolLine(polygon({{8.5, 12.5}, {15.5, 12.5}, {14.5, 17}, {9.5, 17}}), 1.4),
         polygon({{10, 17}, {14, 17}, {14, 19.5}, {10, 22}})});
    return rotated(upright, 40);
}

// A scatter of dots in three sizes.
QPainterPath aqiMedium()
{
    return unitedSymbolParts({disc({7, 7}, 2.6), disc({16.5, 6}, 1.6), disc({12, 12.5}, 2.2), disc({5, 15.5}, 1.4),
                              disc({18, 14}, 2.8), disc({10, 19.5}, 1.8), disc({19.5, 20.5}, 1.1), disc({3.6, 21}, 1.0)});
}

QPainterPath dropOutline()
{
    // Starts at the point on top and goes round clockwise; the left half mirrors the right about x
    // = 12, so an edit to one curve needs its twin changed too.
    QPainterPath drop(QPointF(12, 2));
    drop.cubicTo(QPointF(15, 7), QPointF(19, 10.5), QPointF(19, 15));
    drop.cubicTo(QPointF(19, 19), QPointF(16, 22), QPointF(12, 22));
    drop.cubicTo(QPointF(8, 22), QPointF(5, 19), QPointF(5, 15));
    drop.cubicTo(QPointF(5, 10.5), QPointF(9, 7), QPointF(12, 2));
    drop.closeSubpath();
    drop.setFillRule(Qt::WindingFill);
    return drop;
}

QPainterPath dropFill()
{
    // The outline is a closed path with winding fill, so filling it as it is gives the solid drop.
    return dropOutline();
}

// A drop outline, its lower half filled.
QPainterPath dropHalfFull()
{
    QPainterPath lower;
    // The drop spans y from 2 to 22, so cutting at 14 fills the bottom 8 units.
    lower.addRect(QRectF(0, 14, 24, 10));
    return unitedSymbolParts({strokedSymbolLine(dropOutline(), line), dropOutline().intersected(lower)});
}

// A slanted block, its lower end filled.
QPainterPath eraser()
{
    const QPainterPath block = symbolRoundedRect(QRectF(7.5, 2, 9, 18), 2);
    QPainterPath lower;
    // The block ends at y = 20, so the part below 13 becomes the solid end.
    lower.addRect(QRectF(0, 13, 24, 11));
    const QPainterPath upright = unitedSymbolParts({strokedSymbolLine(block, 1.7), block.intersected(lower)});
    // (12, 11) is the block's own centre, so it turns in place and its solid end swings to the
    // lower left, above the short ground line.
    return unitedSymbolParts({rotated(upright, 45, {12, 11}), strokedSymbolLine(symbolLine({12, 21.5}, {21.5, 21.5}), 1.4)});
}

// A bust in a dotted frame.
QPainterPath personAndBackgroundDotted()
{
    QPainterPath dots;
    dots.setFillRule(Qt::WindingFill);
    // Dots sit at 2, 6, 10, 14, 18 and 22 along the top and both sides; the bottom is left to the
    // shoulders. The two top corners are added twice, which winding fill keeps solid where
    // odd-even fill would cancel them.
    for (int i = 0; i <= 5; ++i) {
        const double t = 2 + i * 4;
        dots.addPath(disc({t, 2}, 1));
        dots.addPath(disc({2, t}, 1));
        dots.addPath(disc({22, t}, 1));
    }
    QPainterPath shoulders(QPointF(4.5, 22));
    shoulders.cubicTo(QPointF(4.5, 16), QPointF(8, 14.5), QPointF(12, 14.5));
    shoulders.cubicTo(QPointF(16, 14.5), QPointF(19.5, 16), QPointF(19.5, 22));
    shoulders.closeSubpath();
    shoulders.setFillRule(Qt::WindingFill);
    return unitedSymbolParts({dots, disc({12, 9}, 4), shoulders});
}

QPainterPath lineDiagonal()
{
    return strokedSymbolLine(symbolLine({4, 20}, {20, 4}), 2);
}

QPainterPath arrowUpRight()
{
    QPainterPath corner(QPointF(9, 4.5));
    corner.lineTo(19.5, 4.5);
    corner.lineTo(19.5, 15);
    return unitedSymbolParts({strokedSymbolLine(symbolLine({4.5, 19.5}, {19, 5}), 2), strokedSymbolLine(corner, 2)});
}

QPainterPath rectangle()
{
    return strokedSymbolLine(symbolRoundedRect(QRectF(2.5, 5.5, 19, 13), 1.6), line);
}

QPainterPath app()
{
    return strokedSymbolLine(symbolRoundedRect(QRectF(3.5, 3.5, 17, 17), 4.6), line);
}

QPainterPath circle()
{
    return ring({12, 12}, 8.5);
}

// A large and a small letter.
QPainterPath textformat()
{
    // Both letters stand on the same baseline, y = 20. How close they come depends on the font's
    // widths.
    return unitedSymbolParts({text(QStringLiteral("A"), 19, QFont::DemiBold, false, {1, 20}),
                              text(QStringLiteral("a"), 12, QFont::DemiBold, false, {14.5, 20})});
}

// A speech bubble with lines.
QPainterPath textBubble()
{
    QPainterPath bubble = symbolRoundedRect(QRectF(2.5, 3, 19, 13.5), 3.6);
    // The tail joins the bubble before the stroke is made, so one outline runs round both and no
    // line crosses where they meet.
    bubble = bubble.united(polygon({{6, 15}, {11, 15}, {5.5, 21}}));
    return unitedSymbolParts({strokedSymbolLine(bubble.simplified(), 1.6), strokedSymbolLine(symbolLine({7, 8}, {17, 8}), 1.5),
                              strokedSymbolLine(symbolLine({7, 11.6}, {14, 11.6}), 1.5)});
}

// A disc with a knocked-out 1.
QPainterPath oneCircleFill()
{
    const QPainterPath one = centred(text(QStringLiteral("1"), 14, QFont::Bold, false, {0, 14}), {12.2, 12});
    // Subtraction leaves a real hole in the shape of the digit, so the background shows through in
    // place of a second colour.
    return disc({12, 12}, 10).subtracted(one);
}

QPainterPath starFill()
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Even points are the tips and odd ones the notches, 36 degrees apart. The angle starts at
        // -90 degrees, which is up: i = 0 gives (12, 2.3) and i = 1 about (14.59, 9.24).
        const double r = i % 2 == 0 ? 10.5 : 4.4;
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        // The centre lies at 12.8 because the lower tips reach down only about 8.5 units while the
        // top one rises 10.5.
        points << QPointF(12 + r * std::cos(a), 12.8 + r * std::sin(a));
    }
    QPainterPath star;
    star.addPolygon(points);
    star.closeSubpath();
    star.setFillRule(Qt::WindingFill);
    return star;
}

// Corner brackets round a ringed dot.
QPainterPath dotCircleViewfinder()
{
    QPainterPath corners;
    const double a = 2.5, b = 21.5, l = 5;
    // dx and dy point from each corner into the box. The upper right bracket, with -1 and 1, runs
    // from (21.5, 7.5) through (21.5, 2.5) to (16.5, 2.5).
    for (const auto &[corner, dx, dy] : {std::tuple{QPointF(a, a), 1, 1}, std::tuple{QPointF(b, a), -1, 1},
                                         std::tuple{QPointF(a, b), 1, -1}, std::tuple{QPointF(b, b), -1, -1}}) {
        QPainterPath bracket(corner + QPointF(0, dy * l));
        bracket.lineTo(corner);
        bracket.lineTo(corner + QPointF(dx * l, 0));
        corners.addPath(strokedSymbolLine(bracket, line));
    }
    return unitedSymbolParts({corners, ring({12, 12}, 5.4, 1.6), disc({12, 12}, 2.4)});
}

// A 3 × 3 grid of two tones: solid squares and outlined ones.
QPainterPath mosaic()
{
    QPainterPath squares;
    squares.setFillRule(Qt::WindingFill);
    // The cells lie 0.6 apart and the last one ends at 2 + 2 × 6.8 + 6.2 = 21.8.
    const double side = 6.2, step = 6.8, origin = 2;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRectF cell(origin + column * step, origin + row * step, side, side);
            // An even sum picks the four corners and the middle as solid. The others are inset by
            // 0.7, more than half their 1.2 stroke, so they do not grow past their cell.
            if ((row + column) % 2 == 0)
                squares.addPath(symbolRoundedRect(cell, 1));
            else
                squares.addPath(strokedSymbolLine(symbolRoundedRect(cell.adjusted(0.7, 0.7, -0.7, -0.7), 0.8), 1.2));
        }
    return unitedSymbolParts({squares});
}

QPainterPath magnifyingglass()
{
    return unitedSymbolParts({ring({10, 10}, 6.5, 2), strokedSymbolLine(symbolLine({14.8, 14.8}, {20.5, 20.5}), 2.8)});
}

// An open hand: four fingers, a thumb and the palm.
QPainterPath handRaised()
{
    QPainterPath palm = symbolRoundedRect(QRectF(6, 10, 12.5, 12), 5);
    // Neighbouring fingers leave 0.4 between them and all four reach below the palm's upper edge
    // at y = 10, so the union has no break.
    const QPainterPath fingers[] = {symbolRoundedRect(QRectF(6, 5, 2.8, 10), 1.4), symbolRoundedRect(QRectF(9.2, 2, 2.8, 12), 1.4),
                                    symbolRoundedRect(QRectF(12.4, 2.6, 2.8, 12), 1.4),
                                    symbolRoundedRect(QRectF(15.6, 5, 2.8, 10), 1.4)};
    QPainterPath thumb = rotated(symbolRoundedRect(QRectF(17.5, 10, 3, 8.5), 1.5), 35, {19, 17});
    QPainterPath outline = palm;
    for (const QPainterPath &finger : fingers)
        outline = outline.united(finger);
    outline = outline.united(thumb).simplified();
    // Only the merged silhouette is stroked, so no lines show where fingers and palm overlap. The
    // shift to the left makes up for the thumb, which widens the shape on the right.
    return strokedSymbolLine(outline.translated(-1.2, 0), 1.5);
}

// A square overlapping a circle.
QPainterPath squareOnCircle()
{
    const QRectF square(2.5, 9.5, 12, 12);
    // The circle is cut 1.5 outside the square's edge. The square's stroke takes 0.8 of that,
    // leaving a gap of 0.7.
    const QPainterPath hidden = symbolRoundedRect(square.adjusted(-1.5, -1.5, 1.5, 1.5), 2.5);
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(square, 1.6), 1.6), ring({14.5, 9.5}, 7, 1.6).subtracted(hidden)});
}

// Three stacked plates seen from the side; the top or the bottom one filled.
QPainterPath plate(double y)
{
    return polygon({{12, y - 4}, {21.5, y}, {12, y + 4}, {2.5, y}});
}

QPainterPath threeLayers(bool topFilled)
{
    // The centres are 5.5 apart and each plate is 8 high, so neighbours overlap by 2.5 units.
    const double ys[] = {6.5, 12, 17.5};
    const int filled = topFilled ? 0 : 2;
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    // Drawn back to front: each plate hides what lies under it.
    for (int i = 2; i >= 0; --i) {
        const QPainterPath p = plate(ys[i]);
        const QPainterPath shown = i == filled ? p : strokedSymbolLine(p, 1.4);
        // The full plate is removed even when just its outline is drawn; otherwise the plate below
        // would show through. The top plate thus hides the middle one's corner from y = 8 to 10.5.
        all = all.subtracted(p).united(shown);
    }
    return all.simplified();
}

QPainterPath layersTop()
{
    return threeLayers(true);
}

QPainterPath layersBottom()
{
    return threeLayers(false);
}

// A guide line and two unequal bars against it.
QPainterPath alignHorizontal(int where)  // 0 left, 1 centre, 2 right
{
    const double guide = where == 0 ? 3 : where == 1 ? 12 : 21;
    const auto bar = [&](double y, double length) {
        // Bars start at 5, centre on 12 or end at 19, which leaves 1.2 to the edge of a side
        // guide. With `where` at 2, the bar of length 8.5 runs from 10.5 to 19.
        const double left = where == 0 ? 5 : where == 1 ? 12 - length / 2 : 19 - length;
        return symbolRoundedRect(QRectF(left, y, length, 4.6), 1.2);
    };
    QPainterPath bars = bar(5, 14).united(bar(14.4, 8.5));
    QPainterPath guideLine = strokedSymbolLine(symbolLine({guide, 2}, {guide, 22}), 1.6);
    // The centre guide passes through the bars and would vanish in them, so a band of 3.4 is cut
    // first. The guide is 1.6 wide, leaving 0.9 clear on either side.
    if (where == 1)
        return unitedSymbolParts({bars.subtracted(strokedSymbolLine(symbolLine({12, 2}, {12, 22}), 3.4)), guideLine});
    return unitedSymbolParts({bars, guideLine});
}

QPainterPath alignLeft() { return alignHorizontal(0); }
QPainterPath alignCentre() { return alignHorizontal(1); }
QPainterPath alignRight() { return alignHorizontal(2); }
// The quarter turn is clockwise, so the left guide comes out on top and the right one at the
// bottom.
QPainterPath alignTop() { return rotated(alignHorizontal(0), 90); }
QPainterPath alignMiddle() { return rotated(alignHorizontal(1), 90); }
QPainterPath alignBottom() { return rotated(alignHorizontal(2), 90); }

// Three bars at even steps between two guides.
QPainterPath distributeHorizontal()
{
    // The bars start 5.2 apart and are 3.6 wide, so 1.6 lies between them, and the outer two keep
    // 3 units from the guides' centre lines.
    return unitedSymbolParts({strokedSymbolLine(symbolLine({2, 3}, {2, 21}), 1.4), strokedSymbolLine(symbolLine({22, 3}, {22, 21}), 1.4),
                              symbolRoundedRect(QRectF(5, 6, 3.6, 12), 1), symbolRoundedRect(QRectF(10.2, 8, 3.6, 8), 1),
                              symbolRoundedRect(QRectF(15.4, 5, 3.6, 14), 1)});
}

QPainterPath distributeVertical()
{
    return rotated(distributeHorizontal(), 90);
}

QPainterPath bold()
{
    // centred() replaces the baseline given here, so the letter sits in the middle in whichever
    // font is used.
    return centred(text(QStringLiteral("B"), 21, QFont::Black, false, {0, 20}));
}

QPainterPath italic()
{
    return centred(text(QStringLiteral("I"), 21, QFont::Normal, true, {0, 20}));
}

// The names are the keys that callers look up; renaming one here without its users makes the
// lookup fail.
const SymbolDrawing drawings[] = {
    {"circle.dashed", circleDashed},
    {"lasso", lasso},
    {"wand.and.stars", wandAndStars},
    {"arrow.up.and.down.and.arrow.left.and.right", fourWayArrows},
    {"crop", crop},
    {"pencil", pencil},
    {"paintbrush.pointed", paintbrushPointed},
    {"paintbrush", paintbrush},
    {"highlighter", highlighter},
    {"aqi.medium", aqiMedium},
    {"drop.fill", dropFill},
    {"eraser", eraser},
    {"drop.halffull", dropHalfFull},
    {"person.and.background.dotted", personAndBackgroundDotted},
    {"line.diagonal", lineDiagonal},
    {"arrow.up.right", arrowUpRight},
    {"rectangle", rectangle},
    {"app", app},
    {"circle", circle},
    {"textformat", textformat},
    {"text.bubble", textBubble},
    {"1.circle.fill", oneCircleFill},
    {"star.fill", starFill},
    {"dot.circle.viewfinder", dotCircleViewfinder},
    {"mosaic", mosaic},
    {"magnifyingglass", magnifyingglass},
    {"hand.raised", handRaised},
    {"square.on.circle", squareOnCircle},
    {"square.3.layers.3d.top.filled", layersTop},
    {"square.3.layers.3d.bottom.filled", layersBottom},
    {"align.horizontal.left", alignLeft},
    {"align.horizontal.center", alignCentre},
    {"align.horizontal.right", alignRight},
    {"align.vertical.top", alignTop},
    {"align.vertical.center", alignMiddle},
    {"align.vertical.bottom", alignBottom},
    {"distribute.horizontal.center", distributeHorizontal},
    {"distribute.vertical.center", distributeVertical},
    {"bold", bold},
    {"italic", italic},
};

} // namespace

// The array has static storage, so the span may be kept. Its entries are function pointers, and
// nothing is drawn until a caller runs them.
std::span<const SymbolDrawing> toolSymbolDrawings()
{
    return drawings;
}
