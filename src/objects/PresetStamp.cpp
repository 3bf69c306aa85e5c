/*
 * Draws the built-in stamps from code: build makes a shape in a 100 by 100 box from polygons,
 * arcs, strokes and boolean operations, path drops its tiny lines and sets the fill rule, and art
 * turns the results into a table that is filled once and then shared. The texts come from a
 * separate table, rows, which is indexed by the enum's number, so its order has to match the enum.
 * A new stamp therefore needs an enum case, a row in the same place, the new count in the
 * assertion and a case in build.
 */
#include "objects/PresetStamp.h"

#include "platform/PathOps.h"

#include <QTransform>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

struct Row {
    PresetStamp value;
    const char16_t *rawValue;
    const char16_t *title;  // null: the raw value with its first letter upper-cased
};

const Row rows[] = {
    {PresetStamp::check, u"check", u"Check Mark"},
    {PresetStamp::cross, u"cross", nullptr},
    {PresetStamp::plus, u"plus", nullptr},
    {PresetStamp::minus, u"minus", nullptr},
    {PresetStamp::question, u"question", u"Question Mark"},
    {PresetStamp::exclamation, u"exclamation", u"Exclamation Mark"},
    {PresetStamp::star, u"star", nullptr},
    {PresetStamp::spark, u"spark", nullptr},
    {PresetStamp::burst, u"burst", nullptr},
    {PresetStamp::heart, u"heart", nullptr},
    {PresetStamp::bolt, u"bolt", nullptr},
    {PresetStamp::drop, u"drop", nullptr},
    {PresetStamp::arrow, u"arrow", nullptr},
    {PresetStamp::twoWay, u"twoWay", u"Two-Way Arrow"},
    {PresetStamp::chevron, u"chevron", nullptr},
    {PresetStamp::bentArrow, u"bentArrow", u"Bent Arrow"},
    {PresetStamp::pin, u"pin", nullptr},
    {PresetStamp::flag, u"flag", nullptr},
    {PresetStamp::triangle, u"triangle", nullptr},
    {PresetStamp::diamond, u"diamond", nullptr},
    {PresetStamp::pentagon, u"pentagon", nullptr},
    {PresetStamp::hexagon, u"hexagon", nullptr},
    {PresetStamp::ring, u"ring", nullptr},
    {PresetStamp::target, u"target", nullptr},
    {PresetStamp::sun, u"sun", nullptr},
    {PresetStamp::moon, u"moon", nullptr},
    {PresetStamp::cloud, u"cloud", nullptr},
    {PresetStamp::leaf, u"leaf", nullptr},
    {PresetStamp::flower, u"flower", nullptr},
    {PresetStamp::paw, u"paw", u"Paw Print"},
    {PresetStamp::smile, u"smile", u"Smiling Face"},
    {PresetStamp::sad, u"sad", u"Sad Face"},
    {PresetStamp::house, u"house", nullptr},
    {PresetStamp::crown, u"crown", nullptr},
    {PresetStamp::ribbon, u"ribbon", nullptr},
    {PresetStamp::tag, u"tag", nullptr},
};

static_assert(std::size(rows) == 36);

// Takes the case's number as the index, with no range check, so preset must be one of the declared
// cases: star is number 6 and gets the seventh row.
const Row &row(PresetStamp preset)
{
    return rows[static_cast<int>(preset)];
}

// ---- Building blocks, all in the y-up design box ----

constexpr double degrees = std::numbers::pi / 180;

// Angles are in degrees, with 0 to the right and 90 at the top because y grows upwards: radius 50
// at 90 degrees around (50, 50) gives (50, 100).
QPointF polar(QPointF centre, double radius, double angle)
{
    return centre + radius * QPointF(std::cos(angle * degrees), std::sin(angle * degrees));
}

// Callers list each corner once; closing the subpath adds the last side, back to the first point.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            p.moveTo(point);
        else
            p.lineTo(point);
        first = false;
    }
    p.closeSubpath();
    return p;
}

// Left open because the result goes to stroke: closing it would add a stroked line from the last
// point back to the first.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            p.moveTo(point);
        else
            p.lineTo(point);
        first = false;
    }
    return p;
}

// For corners computed in a loop. addPolygon leaves the contour open, so it has to be closed here
// as well.
QPainterPath polygon(const QList<QPointF> &points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(points));
    p.closeSubpath();
    return p;
}

// n points, point i at 90 + i × 360/n degrees, alternating between the two radii.
QList<QPointF> ringOfPoints(int n, double even, double odd, QPointF centre)
{
    QList<QPointF> points;
    // n must be even where the radii differ, or the first and last points, which are neighbours,
    // would both take the even radius. The star passes 10, which gives five tips with an inner
    // corner 36 degrees after each.
    for (int i = 0; i < n; ++i)
        points.append(polar(centre, i % 2 == 0 ? even : odd, 90 + i * 360.0 / n));
    return points;
}

QPainterPath ellipse(double x, double y, double width, double height)
{
    QPainterPath p;
    p.addEllipse(QRectF(x, y, width, height));
    return p;
}

QPainterPath rectangle(double x, double y, double width, double height)
{
    QPainterPath p;
    p.addRect(QRectF(x, y, width, height));
    return p;
}

QPainterPath roundedRectangle(double x, double y, double width, double height, double radius)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return p;
}

// Turns a line into the filled outline of its thick version. The round caps reach half the width
// past the ends: a line ending at (15, 15) with width 18 extends to x = 6, so end points must stay
// that far inside the box.
QPainterPath stroke(const QPainterPath &line, double width)
{
    return PathOps::stroked(line, width, Qt::RoundCap, Qt::RoundJoin, 10);
}

// Appends a circular arc from angle `from` to angle `to` (degrees, counter-clockwise in the y-up
// box, so a falling angle runs clockwise), as cubic pieces of at most 90 degrees. Joined to the
// current point by a line unless the arc starts there; an empty path starts at the arc.
void addArc(QPainterPath &p, QPointF centre, double radius, double from, double to)
{
    const QPointF start = polar(centre, radius, from);
    if (p.elementCount() == 0)
        p.moveTo(start);
    else if (QLineF(p.currentPosition(), start).length() > 1e-9)
        p.lineTo(start);
    const double sweep = to - from;
    // The small subtraction stops rounding from turning an exact multiple of 90 into one piece
    // more, and the minimum of one keeps the division below valid for an arc of no length. The
    // question mark's sweep of -216 degrees gives 2.4, so three pieces of -72.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / 90 - 1e-9)));
    const double step = sweep / pieces;
    // Length of the control handles for a cubic that follows a circle over one step. It takes the
    // sign of step, so a clockwise arc gets its handles reversed: a step of -72 with radius 21
    // gives about -9.1.
    const double k = 4.0 / 3.0 * std::tan(step * degrees / 4) * radius;
    for (int i = 0; i < pieces; ++i) {
        const double a0 = (from + i * step) * degrees;
        const double a1 = (from + (i + 1) * step) * degrees;
        const QPointF p0 = centre + radius * QPointF(std::cos(a0), std::sin(a0));
        const QPointF p1 = centre + radius * QPointF(std::cos(a1), std::sin(a1));
        const QPointF t0(-std::sin(a0), std::cos(a0));
        const QPointF t1(-std::sin(a1), std::cos(a1));
        // The last piece ends on the point computed straight from `to`, so rounding in from +
        // pieces × step cannot leave it slightly off the requested end.
        p.cubicTo(p0 + k * t0, p1 - k * t1, i + 1 == pieces ? polar(centre, radius, to) : p1);
    }
}

QPainterPath arcPath(QPointF centre, double radius, double from, double to)
{
    QPainterPath p;
    addArc(p, centre, radius, from, to);
    return p;
}

// A rim with 12 tips at radius 34 and 12 notches at radius 28, one point every 15 degrees. It
// starts at the right, but a tip still falls at the top since point 6 is even: with cy = 66 it
// reaches y = 100.
QPainterPath seal(double cy)
{
    QList<QPointF> points;
    for (int j = 0; j < 24; ++j)
        points.append(polar(QPointF(50, cy), j % 2 == 0 ? 34 : 28, j * 15));
    return polygon(points);
}

// The mouth must already be a filled area, such as a stroked arc, because it is cut out of the
// disc just like the two eyes. The eyes are centred on (34, 62) and (66, 62), evenly about the
// middle.
QPainterPath face(const QPainterPath &mouth)
{
    QPainterPath p = ellipse(2, 2, 96, 96);
    p = PathOps::subtracted(p, ellipse(27.5, 55.5, 13, 13));
    p = PathOps::subtracted(p, ellipse(59.5, 55.5, 13, 13));
    return PathOps::subtracted(p, mouth);
}

// An ellipse given by a box around its own origin, turned about that origin, then moved.
QPainterPath pawEllipse(QRectF box, double angle, QPointF to)
{
    // QTransform applies the operation added last to the points first, so the ellipse turns about
    // its own origin and then moves. Swapping the two calls would swing it around the origin of
    // the design box instead. A positive angle turns counter-clockwise here.
    QTransform t;
    t.translate(to.x(), to.y());
    t.rotate(angle);
    return t.map(ellipse(box.x(), box.y(), box.width(), box.height()));
}

QPainterPath build(PresetStamp preset)
{
    using PathOps::subtracted;
    using PathOps::united;
    switch (preset) {
    case PresetStamp::check:
        return united(stroke(polyline({{10, 48}, {38, 20}, {90, 80}}), 18), ellipse(37, 19, 2, 2));
    case PresetStamp::cross:
        return united(stroke(polyline({{15, 15}, {85, 85}}), 18), stroke(polyline({{15, 85}, {85, 15}}), 18));
    case PresetStamp::plus:
        return united(roundedRectangle(39, 5, 22, 90, 5), roundedRectangle(5, 39, 90, 22, 5));
    case PresetStamp::minus:
        return roundedRectangle(5, 39, 90, 22, 5);
    case PresetStamp::question: {
        // Over the top: from 171 degrees down through 90 to -45.
        QPainterPath hook = arcPath({50, 70}, 21, 171, -45);
        // The tail leaves the arc at about (65, 55) and ends straight down at (50, 34). Half the
        // stroke width takes it to y = 27, which leaves a gap of 8 above the dot, whose top is at
        // 19.
        hook.quadTo(QPointF(50, 46), QPointF(50, 34));
        return united(stroke(hook, 14), ellipse(41, 1, 18, 18));
    }
    case PresetStamp::exclamation:
        return united(polygon({{40, 98}, {60, 98}, {56, 34}, {44, 34}}), ellipse(40, 1, 20, 20));
    case PresetStamp::star:
        return polygon(ringOfPoints(10, 50, 21, {50, 50}));
    case PresetStamp::spark: {
        QPainterPath p;
        const QPointF c(50, 50);
        p.moveTo(50, 100);
        // Each side uses the centre as its control point, which bends it inwards and leaves four
        // sharp tips at the middles of the box edges.
        p.quadTo(c, QPointF(100, 50));
        p.quadTo(c, QPointF(50, 0));
        p.quadTo(c, QPointF(0, 50));
        p.quadTo(c, QPointF(50, 100));
        p.closeSubpath();
        return p;
    }
    case PresetStamp::burst:
        return polygon(ringOfPoints(28, 50, 38, {50, 50}));
    case PresetStamp::heart: {
        QPainterPath p;
        p.moveTo(50, 4);
        p.cubicTo(QPointF(32, 22), QPointF(2, 40), QPointF(2, 66));
        p.cubicTo(QPointF(2, 100), QPointF(42, 102), QPointF(50, 78));
        p.cubicTo(QPointF(58, 102), QPointF(98, 100), QPointF(98, 66));
        p.cubicTo(QPointF(98, 40), QPointF(68, 22), QPointF(50, 4));
        p.closeSubpath();
        return p;
    }
    case PresetStamp::bolt:
        return polygon({{60, 100}, {18, 44}, {45, 44}, {36, 0}, {82, 60}, {54, 60}});
    case PresetStamp::drop: {
        QPainterPath p;
        p.moveTo(50, 100);
        p.cubicTo(QPointF(42, 76), QPointF(18, 54), QPointF(18, 32));
        // The curve above ends at (18, 32), which is this arc's start at 180 degrees, so addArc
        // adds no joining line. Centre, radius and angles must change together with the curve ends
        // on both sides.
        addArc(p, {50, 32}, 32, 180, 360);  // through the bottom
        p.cubicTo(QPointF(82, 54), QPointF(58, 76), QPointF(50, 100));
        p.closeSubpath();
        return p;
    }
    case PresetStamp::arrow:
        return polygon({{0, 36}, {56, 36}, {56, 12}, {100, 50}, {56, 88}, {56, 64}, {0, 64}});
    case PresetStamp::twoWay:
        return polygon({{0, 50}, {32, 82}, {32, 62}, {68, 62}, {68, 82}, {100, 50}, {68, 18}, {68, 38},
                        {32, 38}, {32, 18}});
    case PresetStamp::chevron:
        return polygon({{8, 100}, {44, 100}, {92, 50}, {44, 0}, {8, 0}, {56, 50}});
    case PresetStamp::bentArrow:
        return polygon({{0, 0}, {0, 72}, {58, 72}, {58, 96}, {100, 60}, {58, 24}, {58, 48}, {24, 48}, {24, 0}});
    case PresetStamp::pin: {
        QPainterPath p;
        p.moveTo(50, 0);
        p.cubicTo(QPointF(40, 22), QPointF(16, 42), QPointF(16, 66));
        // The falling angle sends the arc clockwise over the top, from (16, 66) to (84, 66), where
        // the next curve takes over; 180 to 360 would pass underneath.
        addArc(p, {50, 66}, 34, 180, 0);  // over the top
        p.cubicTo(QPointF(84, 42), QPointF(60, 22), QPointF(50, 0));
        p.closeSubpath();
        return subtracted(p, ellipse(37, 53, 26, 26));
    }
    case PresetStamp::flag:
        return united(roundedRectangle(12, 0, 9, 100, 4),
                      polygon({{18, 96}, {90, 96}, {72, 73}, {90, 50}, {18, 50}}));
    case PresetStamp::triangle:
        return polygon({{50, 93}, {0, 7}, {100, 7}});
    case PresetStamp::diamond:
        return polygon({{50, 100}, {0, 50}, {50, 0}, {100, 50}});
    case PresetStamp::pentagon:
        // These are the corners at radius 50 around (50, 50), every 72 degrees from the top: the
        // second lies at 162 degrees, where x = 50 + 50 × cos 162 = 2.447.
        return polygon({{50, 100},
                        {2.447174185242325, 65.45084971874738},
                        {20.61073738537634, 9.549150281252636},
                        {79.38926261462365, 9.549150281252622},
                        {97.55282581475768, 65.45084971874736}});
    case PresetStamp::hexagon:
        return polygon(ringOfPoints(6, 50, 50, {50, 50}));
    case PresetStamp::ring:
        return subtracted(ellipse(0, 0, 100, 100), ellipse(16, 16, 68, 68));
    case PresetStamp::target:
        // The two rings do not touch: the outer one spans radii 38 to 50 and the inner one 13 to
        // 26, so uniting them fills none of the gaps.
        return united(subtracted(ellipse(0, 0, 100, 100), ellipse(12, 12, 76, 76)),
                      subtracted(ellipse(24, 24, 52, 52), ellipse(37, 37, 26, 26)));
    case PresetStamp::sun: {
        // The disc has radius 23. With their round caps the rays run from radius 30 to 50, so they
        // stay clear of the disc and just reach the box edge.
        QList<QPainterPath> parts{ellipse(27, 27, 46, 46)};
        for (int k = 0; k < 8; ++k)
            parts.append(stroke(polyline({polar({50, 50}, 34, k * 45), polar({50, 50}, 46, k * 45)}), 8));
        return united(parts);
    }
    case PresetStamp::moon:
        return subtracted(ellipse(0, 4, 92, 92), ellipse(30, 24, 76, 76));
    case PresetStamp::cloud:
        // The rectangle fills the space below the middle puff, whose lowest point is y = 26, and
        // gives the cloud a flat base at y = 14, level with the side puffs.
        return united({ellipse(3, 14, 44, 44), ellipse(22, 26, 56, 56), ellipse(54, 14, 44, 44),
                       rectangle(24, 14, 52, 30)});
    case PresetStamp::leaf: {
        QPainterPath blade;
        blade.moveTo(12, 12);
        blade.cubicTo(QPointF(0, 66), QPointF(46, 98), QPointF(96, 96));
        blade.cubicTo(QPointF(100, 44), QPointF(62, 2), QPointF(12, 12));
        blade.closeSubpath();
        // The vein is cut before the stem is added. Their round ends overlap near (17, 17), so
        // cutting afterwards would take a bite out of the stem.
        const QPainterPath veined = subtracted(blade, stroke(polyline({{18, 18}, {70, 70}}), 4));
        return united(veined, stroke(polyline({{2, 2}, {16, 16}}), 7));
    }
    case PresetStamp::flower: {
        QList<QPainterPath> parts;
        for (int i = 0; i < 6; ++i) {
            const QPointF c = polar({50, 50}, 30, i * 60);
            parts.append(ellipse(c.x() - 19, c.y() - 19, 38, 38));
        }
        parts.append(ellipse(26, 26, 48, 48));
        // The hole has to be cut from the whole union: the petals reach inwards to 11 units from
        // the centre, so cutting only the middle disc would leave them poking into the hole of
        // radius 12.
        return subtracted(united(parts), ellipse(38, 38, 24, 24));
    }
    case PresetStamp::paw:
        return united({pawEllipse({-26, -21, 52, 42}, 0, {50, 28}),
                       pawEllipse({-9.5, -14, 19, 28}, 20, {14, 52}),
                       pawEllipse({-10, -15, 20, 30}, 6, {36, 78}),
                       pawEllipse({-10, -15, 20, 30}, -6, {64, 78}),
                       pawEllipse({-9.5, -14, 19, 28}, -20, {86, 52})});
    case PresetStamp::smile:
        // The arc dips to y = 23 between ends near y = 39. The sad mouth does the reverse, peaking
        // at y = 39 between ends near y = 28.
        return face(stroke(arcPath({50, 48}, 25, 200, 340), 7));  // through the bottom
    case PresetStamp::sad:
        return face(stroke(arcPath({50, 14}, 25, 35, 145), 7));  // over the top
    case PresetStamp::house:
        // The door starts at the house's base line, y = 2, so it is a notch open at the bottom and
        // not a closed hole.
        return subtracted(polygon({{50, 98}, {0, 52}, {14, 52}, {14, 2}, {86, 2}, {86, 52}, {100, 52}}),
                          rectangle(40, 2, 20, 32));
    case PresetStamp::crown:
        return polygon({{8, 10}, {92, 10}, {100, 76}, {72, 48}, {50, 92}, {28, 48}, {0, 76}});
    case PresetStamp::ribbon:
        return subtracted(united(polygon({{26, 48}, {18, 0}, {50, 18}, {82, 0}, {74, 48}}), seal(66)),
                          ellipse(36, 52, 28, 28));
    case PresetStamp::tag:
        return subtracted(polygon({{0, 50}, {28, 82}, {100, 82}, {100, 18}, {28, 18}}), ellipse(19, 43, 14, 14));
    }
    // Reached only for a value outside the enum, as each case above returns.
    return {};
}

// Outline text keeps five decimals of the unit box, and a line that rounds to no length there
// would not survive being read back. Boolean results put such near-duplicate corners where
// edges cross close to a vertex; contours of straight lines lose them here (curves are left
// alone: no construction puts them so close).
QPainterPath withoutTinyLines(const QPainterPath &shape)
{
    const QRectF bounds = shape.boundingRect();
    // The tolerance follows the shape's size on each axis: two steps of the fifth decimal, or
    // 0.002 for a shape 100 wide. Both axes must be within it for two points to count as one.
    const double dx = 2e-5 * bounds.width(), dy = 2e-5 * bounds.height();
    auto near = [&](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < dx && std::abs(a.y() - b.y()) < dy; };

    QPainterPath result;
    // A new path starts with the odd-even rule, so the source's rule has to be carried over.
    result.setFillRule(shape.fillRule());
    const int count = shape.elementCount();
    for (int i = 0; i < count;) {
        // One contour runs from its move element to just before the next one. A single curve in it
        // makes the whole contour count as not straight.
        int end = i + 1;
        bool straight = true;
        while (end < count && !shape.elementAt(end).isMoveTo()) {
            straight = straight && shape.elementAt(end).isLineTo();
            ++end;
        }
        if (!straight) {
            for (int k = i; k < end; ++k) {
                const QPainterPath::Element e = shape.elementAt(k);
                if (e.isMoveTo())
                    result.moveTo(e);
                else if (e.isLineTo())
                    result.lineTo(e);
                else if (e.isCurveTo()) {
                    // Qt stores a cubic as three elements, one for each control point and one for
                    // the end. All three are used here, so the index skips the two extra ones.
                    result.cubicTo(e, shape.elementAt(k + 1), shape.elementAt(k + 2));
                    k += 2;
                }
            }
        } else {
            QList<QPointF> corners;
            for (int k = i; k < end; ++k) {
                const QPointF point = shape.elementAt(k);
                // The comparison is with the last corner kept, not the last one read, so a run of
                // tiny steps cannot vanish as a whole: with a tolerance of 0.002, x positions 0,
                // 0.0015 and 0.003 on a level line keep the first and the third.
                if (corners.isEmpty() || !near(point, corners.back()))
                    corners.append(point);
            }
            // A closed contour repeats its start as its last point. The repeat, and any corner
            // almost on the start, goes here; closeSubpath below draws the closing side again.
            while (corners.size() > 1 && near(corners.back(), corners.front()))
                corners.removeLast();
            // With fewer than three corners left the contour encloses no area, so it is dropped
            // entirely.
            if (corners.size() >= 3) {
                result.moveTo(corners.front());
                for (qsizetype k = 1; k < corners.size(); ++k)
                    result.lineTo(corners[k]);
                result.closeSubpath();
            }
        }
        i = end;
    }
    return result;
}

} // namespace

QString rawValue(PresetStamp preset)
{
    return QString::fromUtf16(row(preset).rawValue);
}

template <>
std::optional<PresetStamp> fromRawValue<PresetStamp>(QStringView text)
{
    // Reads the same rows as rawValue, so both directions share one spelling.
    return findRawValue<PresetStamp>(rows, text);
}

template <>
const QList<PresetStamp> &allCases<PresetStamp>()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The order is that of the rows.
    static const QList<PresetStamp> cases = [] {
        QList<PresetStamp> list;
        for (const Row &r : rows)
            list.append(r.value);
        return list;
    }();
    return cases;
}

// Only names that need more than a capital letter carry a title of their own: "cross" becomes
// "Cross", but "twoWay" would become "TwoWay".
QString title(PresetStamp preset)
{
    const Row &r = row(preset);
    if (r.title)
        return QString::fromUtf16(r.title);
    QString text = QString::fromUtf16(r.rawValue);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QPainterPath path(PresetStamp preset)
{
    QPainterPath p = withoutTinyLines(build(preset));
    // Set last, because withoutTinyLines passes on whatever rule the construction left.
    p.setFillRule(Qt::WindingFill);
    return p;
}

const StampArt &art(PresetStamp preset)
{
    // A function-local static: the first caller builds the table, concurrent callers wait.
    static const std::array<StampArt, std::size(rows)> table = [] {
        std::array<StampArt, std::size(rows)> arts;
        for (const Row &r : rows) {
            // Every construction gives art; a preset without it would draw as its plain box.
            if (std::optional<StampArt> made = StampArt::fromPath(path(r.value)))
                arts[static_cast<std::size_t>(r.value)] = std::move(*made);
        }
        return arts;
    }();
    // Slots are filled by each row's value, so this index is the enum's number too, again without
    // a range check.
    return table[static_cast<std::size_t>(preset)];
}
