/*
 * Paints each preset stamp twice and compares the pixels: once from a list of simple painter
 * steps, once from the outline text stored in the stamp's art. Both pictures go through the same
 * canvas function, so they share scale, orientation and antialiasing and can be compared byte by
 * byte in the alpha channel. Further tests check names and raw values, that the outline text
 * survives parsing and printing, that holes stay open, and that threads get the same art object.
 */
#include "objects/PresetStamp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// ---- An independent reference: each construction painted straight with QPainter ----
//
// Unions are painted over each other, differences erased with destination-out, strokes drawn
// with a pen and arcs sampled point by point, so no path boolean and no stroker of our own takes
// part.

constexpr int side = 256;

// One operation of a construction. The draw function leaves the erase flag alone; referenceImage
// reads it and sets the composition mode before calling draw. An erasing step removes only what
// earlier steps painted, so the order within a list matters.
struct Step {
    bool erase;
    std::function<void(QPainter &)> draw;
};

// Angles are in degrees, counter-clockwise from the positive x axis because the canvas has y
// pointing up: centre (50, 50), radius 30 and angle 90 give (50, 80).
QPointF polar(QPointF centre, double radius, double angle)
{
    const double a = angle * std::numbers::pi / 180;
    return centre + radius * QPointF(std::cos(a), std::sin(a));
}

// Points along an arc from `from` to `to` degrees; a falling angle runs clockwise (y up).
QList<QPointF> arcPoints(QPointF centre, double radius, double from, double to)
{
    QList<QPointF> points;
    // Both ends are included, giving 721 points. A half circle advances by 0.25 degrees per point,
    // so at radius 34 the chords stray less than 0.0001 units from the true arc.
    const int n = 720;
    for (int i = 0; i <= n; ++i)
        points.append(polar(centre, radius, from + (to - from) * i / n));
    return points;
}

// Starts at the top and alternates the two radii. The count is of corners, not tips: ten corners
// with radii 50 and 21 make a five-pointed star, and equal radii make a regular polygon.
QList<QPointF> ring(int n, double even, double odd, QPointF centre)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(polar(centre, i % 2 ? odd : even, 90 + i * 360.0 / n));
    return points;
}

// With y up, (x, y) is the lower left corner of the box. The lambda captures by value, as in the
// helpers below, because the step is run after this function has returned.
Step ellipse(double x, double y, double w, double h, bool erase = false)
{
    return {erase, [=](QPainter &p) { p.drawEllipse(QRectF(x, y, w, h)); }};
}

Step polygon(QList<QPointF> points, bool erase = false)
{
    return {erase, [=](QPainter &p) { p.drawPolygon(QPolygonF(points), Qt::WindingFill); }};
}

Step rounded(double x, double y, double w, double h, double r)
{
    return {false, [=](QPainter &p) { p.drawRoundedRect(QRectF(x, y, w, h), r, r); }};
}

Step rect(double x, double y, double w, double h, bool erase = false)
{
    return {erase, [=](QPainter &p) { p.drawRect(QRectF(x, y, w, h)); }};
}

// The round caps reach half the width past each end, so a line of width 18 starting at x = 10 has
// ink from x = 1. Save and restore keep the pen from leaking into later steps, which count on the
// canvas having no pen and a black brush.
Step pen(QList<QPointF> points, double width, bool erase = false)
{
    return {erase, [=](QPainter &p) {
                p.save();
                p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(QPolygonF(points));
                p.restore();
            }};
}

Step shape(QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    return {false, [=](QPainter &p) { p.drawPath(path); }};
}

// Continues the path from its current position, so the first point should coincide with it. In the
// drop, the curve ends at (18, 32), which is where the arc at 180 degrees begins.
void lineThrough(QPainterPath &path, const QList<QPointF> &points)
{
    for (const QPointF &point : points)
        path.lineTo(point);
}

// Turns the given mouth stroke into an erasing step and puts it after the disc, which has to be
// painted before there is anything to cut. The eyes are centred on (34, 62) and (66, 62), the
// points the hole test samples.
std::vector<Step> face(Step mouth)
{
    mouth.erase = true;
    return {ellipse(2, 2, 96, 96), ellipse(27.5, 55.5, 13, 13, true), ellipse(59.5, 55.5, 13, 13, true), mouth};
}

// Coordinates lie in a design box of 100 by 100 with y up. Shapes that overlap are simply painted
// over each other, and holes come after the ink they cut.
std::vector<Step> reference(PresetStamp preset)
{
    const bool erase = true;
    switch (preset) {
    case PresetStamp::check:
        return {pen({{10, 48}, {38, 20}, {90, 80}}, 18), ellipse(37, 19, 2, 2)};
    case PresetStamp::cross:
        return {pen({{15, 15}, {85, 85}}, 18), pen({{15, 85}, {85, 15}}, 18)};
    case PresetStamp::plus:
        return {rounded(39, 5, 22, 90, 5), rounded(5, 39, 90, 22, 5)};
    case PresetStamp::minus:
        return {rounded(5, 39, 90, 22, 5)};
    case PresetStamp::question: {
        // The arc falls from 171 to -45 degrees, over the top and down the right side. A quadratic
        // curve then leads from its last point to (50, 34); the loop starts at 1 because that last
        // point is already in the list.
        QList<QPointF> hook = arcPoints({50, 70}, 21, 171, -45);
        const QPointF start = hook.back(), control(50, 46), end(50, 34);
        for (int i = 1; i <= 200; ++i) {
            const double t = i / 200.0, u = 1 - t;
            hook.append(u * u * start + 2 * u * t * control + t * t * end);
        }
        return {pen(hook, 14), ellipse(41, 1, 18, 18)};
    }
    case PresetStamp::exclamation:
        return {polygon({{40, 98}, {60, 98}, {56, 34}, {44, 34}}), ellipse(40, 1, 20, 20)};
    case PresetStamp::star:
        return {polygon(ring(10, 50, 21, {50, 50}))};
    case PresetStamp::spark: {
        // All four curves use the centre as control point, which pulls the sides inward. The
        // middle of the first one is at (62.5, 62.5), where a straight side would pass through
        // (75, 75).
        QPainterPath p(QPointF(50, 100));
        p.quadTo(50, 50, 100, 50);
        p.quadTo(50, 50, 50, 0);
        p.quadTo(50, 50, 0, 50);
        p.quadTo(50, 50, 50, 100);
        return {shape(p)};
    }
    case PresetStamp::burst:
        return {polygon(ring(28, 50, 38, {50, 50}))};
    case PresetStamp::heart: {
        QPainterPath p(QPointF(50, 4));
        p.cubicTo(32, 22, 2, 40, 2, 66);
        p.cubicTo(2, 100, 42, 102, 50, 78);
        p.cubicTo(58, 102, 98, 100, 98, 66);
        p.cubicTo(98, 40, 68, 22, 50, 4);
        return {shape(p)};
    }
    case PresetStamp::bolt:
        return {polygon({{60, 100}, {18, 44}, {45, 44}, {36, 0}, {82, 60}, {54, 60}})};
    case PresetStamp::drop: {
        QPainterPath p(QPointF(50, 100));
        p.cubicTo(42, 76, 18, 54, 18, 32);
        lineThrough(p, arcPoints({50, 32}, 32, 180, 360));
        p.cubicTo(82, 54, 58, 76, 50, 100);
        return {shape(p)};
    }
    case PresetStamp::arrow:
        return {polygon({{0, 36}, {56, 36}, {56, 12}, {100, 50}, {56, 88}, {56, 64}, {0, 64}})};
    case PresetStamp::twoWay:
        return {polygon({{0, 50}, {32, 82}, {32, 62}, {68, 62}, {68, 82}, {100, 50}, {68, 18}, {68, 38},
                         {32, 38}, {32, 18}})};
    case PresetStamp::chevron:
        return {polygon({{8, 100}, {44, 100}, {92, 50}, {44, 0}, {8, 0}, {56, 50}})};
    case PresetStamp::bentArrow:
        return {polygon({{0, 0}, {0, 72}, {58, 72}, {58, 96}, {100, 60}, {58, 24}, {58, 48}, {24, 48}, {24, 0}})};
    case PresetStamp::pin: {
        QPainterPath p(QPointF(50, 0));
        p.cubicTo(40, 22, 16, 42, 16, 66);
        // Falling from 180 to 0 takes the arc over the top through 90 degrees. The drop goes from
        // 180 up to 360 instead and so passes underneath.
        lineThrough(p, arcPoints({50, 66}, 34, 180, 0));
        p.cubicTo(84, 42, 60, 22, 50, 0);
        return {shape(p), ellipse(37, 53, 26, 26, erase)};
    }
    case PresetStamp::flag:
        return {rounded(12, 0, 9, 100, 4), polygon({{18, 96}, {90, 96}, {72, 73}, {90, 50}, {18, 50}})};
    case PresetStamp::triangle:
        return {polygon({{50, 93}, {0, 7}, {100, 7}})};
    case PresetStamp::diamond:
        return {polygon({{50, 100}, {0, 50}, {50, 0}, {100, 50}})};
    case PresetStamp::pentagon:
        return {polygon(ring(5, 50, 50, {50, 50}))};
    case PresetStamp::hexagon:
        return {polygon(ring(6, 50, 50, {50, 50}))};
    case PresetStamp::ring:
        return {ellipse(0, 0, 100, 100), ellipse(16, 16, 68, 68, erase)};
    case PresetStamp::target:
        // The radii are 50, 38, 26 and 13, painted and erased in turn. The order is essential:
        // erasing the 38 disc after painting the 26 one would wipe out the inner ring.
        return {ellipse(0, 0, 100, 100), ellipse(12, 12, 76, 76, erase), ellipse(24, 24, 52, 52),
                ellipse(37, 37, 26, 26, erase)};
    case PresetStamp::sun: {
        std::vector<Step> steps{ellipse(27, 27, 46, 46)};
        // Each ray runs from radius 34 to 46 and its round caps add 4 at both ends, so it covers
        // 30 to 50 and leaves a gap of 7 around the core of radius 23.
        for (int k = 0; k < 8; ++k)
            steps.push_back(pen({polar({50, 50}, 34, k * 45), polar({50, 50}, 46, k * 45)}, 8));
        return steps;
    }
    case PresetStamp::moon:
        // The bite is a disc of radius 38 around (68, 62). It reaches past the box on the right,
        // which does no harm since erasing adds no ink.
        return {ellipse(0, 4, 92, 92), ellipse(30, 24, 76, 76, erase)};
    case PresetStamp::cloud:
        return {ellipse(3, 14, 44, 44), ellipse(22, 26, 56, 56), ellipse(54, 14, 44, 44), rect(24, 14, 52, 30)};
    case PresetStamp::leaf: {
        QPainterPath blade(QPointF(12, 12));
        blade.cubicTo(0, 66, 46, 98, 96, 96);
        blade.cubicTo(100, 44, 62, 2, 12, 12);
        // The stem comes last because its cap overlaps the start of the erased vein; in the other
        // order the vein would cut into the stem.
        return {shape(blade), pen({{18, 18}, {70, 70}}, 4, erase), pen({{2, 2}, {16, 16}}, 7)};
    }
    case PresetStamp::flower: {
        std::vector<Step> steps;
        for (int i = 0; i < 6; ++i) {
            const QPointF c = polar({50, 50}, 30, i * 60);
            steps.push_back(ellipse(c.x() - 19, c.y() - 19, 38, 38));
        }
        steps.push_back(ellipse(26, 26, 48, 48));
        steps.push_back(ellipse(38, 38, 24, 24, erase));
        return steps;
    }
    case PresetStamp::paw: {
        // The box is centred on the origin, so the toe turns about its own centre before being
        // moved into place. Positive angles turn counter-clockwise with y up, which makes the left
        // toes lean left. Restoring the painter stops one toe's transform from carrying over to
        // the next.
        auto toe = [](QRectF box, double angle, QPointF at) {
            return Step{false, [=](QPainter &p) {
                            p.save();
                            p.translate(at);
                            p.rotate(angle);
                            p.drawEllipse(box);
                            p.restore();
                        }};
        };
        return {toe({-26, -21, 52, 42}, 0, {50, 28}), toe({-9.5, -14, 19, 28}, 20, {14, 52}),
                toe({-10, -15, 20, 30}, 6, {36, 78}), toe({-10, -15, 20, 30}, -6, {64, 78}),
                toe({-9.5, -14, 19, 28}, -20, {86, 52})};
    }
    case PresetStamp::smile:
        // The two mouths differ in which side of the circle they take: 200 to 340 degrees passes
        // the bottom at (50, 23), while the sad face's 35 to 145 passes the top at (50, 39).
        return face(pen(arcPoints({50, 48}, 25, 200, 340), 7));
    case PresetStamp::sad:
        return face(pen(arcPoints({50, 14}, 25, 35, 145), 7));
    case PresetStamp::house:
        return {polygon({{50, 98}, {0, 52}, {14, 52}, {14, 2}, {86, 2}, {86, 52}, {100, 52}}),
                rect(40, 2, 20, 32, erase)};
    case PresetStamp::crown:
        return {polygon({{8, 10}, {92, 10}, {100, 76}, {72, 48}, {50, 92}, {28, 48}, {0, 76}})};
    case PresetStamp::ribbon: {
        // Corners stand 15 degrees apart and alternate between radius 34 and 28, which gives
        // twelve teeth.
        QList<QPointF> seal;
        for (int j = 0; j < 24; ++j)
            seal.append(polar({50, 66}, j % 2 ? 28 : 34, j * 15));
        return {polygon({{26, 48}, {18, 0}, {50, 18}, {82, 0}, {74, 48}}), polygon(seal),
                ellipse(36, 52, 28, 28, erase)};
    }
    case PresetStamp::tag:
        return {polygon({{0, 50}, {28, 82}, {100, 82}, {100, 18}, {28, 18}}), ellipse(19, 43, 14, 14, erase)};
    }
    // A preset without a case ends up with a blank reference picture, which the comparison test
    // reports through its check that the total is above zero.
    return {};
}

// A 256-pixel picture of the design box, y up.
QImage canvas(const std::function<void(QPainter &)> &draw)
{
    // This format stores four bytes per pixel with alpha last, and the code that reads pixels
    // relies on finding alpha at offset 4 * x + 3.
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales by 2.56 and flips y: the design point (50, 100) lands on pixel position (128, 0) and
    // (0, 0) on (0, 256).
    painter.setTransform(QTransform(side / 100.0, 0, 0, -side / 100.0, 0, side));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    draw(painter);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

QImage referenceImage(PresetStamp preset)
{
    return canvas([&](QPainter &p) {
        for (const Step &step : reference(preset)) {
            // The mode stays set on the painter between steps, so it is chosen anew for each one;
            // otherwise ink after a hole would erase too.
            p.setCompositionMode(step.erase ? QPainter::CompositionMode_DestinationOut
                                            : QPainter::CompositionMode_SourceOver);
            step.draw(p);
        }
    });
}

// The art's outline, parsed back from its text, fitted to where the shape lies in the design
// box and filled with the non-zero rule.
QImage artImage(PresetStamp preset)
{
    QPainterPath outline = parseOutline(*art(preset).outline);
    const QRectF bounds = path(preset).boundingRect();
    // The stored outline fills a unit square, so it is stretched by the size of the design path's
    // bounds and moved to their corner. For the minus sign, x from 0 to 1 becomes 5 to 95 and y
    // becomes 39 to 61.
    outline = QTransform(bounds.width(), 0, 0, bounds.height(), bounds.left(), bounds.top()).map(outline);
    outline.setFillRule(Qt::WindingFill);
    return canvas([&](QPainter &p) { p.drawPath(outline); });
}

// Takes a point in design units and flips y to find the row: (50, 92) reads column 128, row 20.
// The point must have x below 100 and y above 0, since either limit would give index 256, one past
// the last.
int alphaAt(const QImage &image, QPointF designPoint)
{
    const int x = static_cast<int>(designPoint.x() * side / 100);
    const int y = static_cast<int>(side - designPoint.y() * side / 100);
    return image.constScanLine(y)[4 * x + 3];
}

// Counts the command letters among the space-separated tokens and skips the coordinates. "M
// 0.50000 1.00000 L 0.00000 0.00000 L 1.00000 0.00000 Z" has four elements.
int elementCount(const QString &outline)
{
    int count = 0;
    for (QStringView token : QStringView(outline).split(u' '))
        count += token.size() == 1 && QStringView(u"MLQCZ").contains(token[0]);
    return count;
}

} // namespace

TEST(PresetStampTest, ListingOrderRawValuesAndTitles)
{
    const std::pair<const char *, const char *> expected[] = {
        {"check", "Check Mark"}, {"cross", "Cross"}, {"plus", "Plus"}, {"minus", "Minus"},
        {"question", "Question Mark"}, {"exclamation", "Exclamation Mark"}, {"star", "Star"},
        {"spark", "Spark"}, {"burst", "Burst"}, {"heart", "Heart"}, {"bolt", "Bolt"}, {"drop", "Drop"},
        {"arrow", "Arrow"}, {"twoWay", "Two-Way Arrow"}, {"chevron", "Chevron"},
        {"bentArrow", "Bent Arrow"}, {"pin", "Pin"}, {"flag", "Flag"}, {"triangle", "Triangle"},
        {"diamond", "Diamond"}, {"pentagon", "Pentagon"}, {"hexagon", "Hexagon"}, {"ring", "Ring"},
        {"target", "Target"}, {"sun", "Sun"}, {"moon", "Moon"}, {"cloud", "Cloud"}, {"leaf", "Leaf"},
        {"flower", "Flower"}, {"paw", "Paw Print"}, {"smile", "Smiling Face"}, {"sad", "Sad Face"},
        {"house", "House"}, {"crown", "Crown"}, {"ribbon", "Ribbon"}, {"tag", "Tag"},
    };
    const QList<PresetStamp> &cases = allCases<PresetStamp>();
    // The loop indexes both lists up to 36, so a wrong size has to stop the test here.
    ASSERT_EQ(cases.size(), 36);
    for (int i = 0; i < 36; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(rawValue(cases[i]), QLatin1String(expected[i].first));
        EXPECT_EQ(title(cases[i]), QLatin1String(expected[i].second));
        EXPECT_EQ(fromRawValue<PresetStamp>(QString::fromLatin1(expected[i].first)), cases[i]);
    }
    EXPECT_EQ(cases.front(), PresetStamp::check);
    EXPECT_EQ(cases.back(), PresetStamp::tag);
    // Raw values must match exactly: neither the capitalised title nor a hyphenated spelling is
    // accepted.
    EXPECT_FALSE(fromRawValue<PresetStamp>(u"Star"));
    EXPECT_FALSE(fromRawValue<PresetStamp>(u"two-way"));
    EXPECT_FALSE(fromRawValue<PresetStamp>(u""));
}

TEST(PresetStampTest, EveryPresetHasOutlineArtThatRoundTrips)
{
    for (PresetStamp preset : allCases<PresetStamp>()) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        const StampArt &a = art(preset);
        // Asserted rather than expected, because the lines below dereference the outline.
        ASSERT_TRUE(a.outline.has_value());
        EXPECT_FALSE(a.picture.has_value());
        const int elements = elementCount(*a.outline);
        EXPECT_GE(elements, 3);
        EXPECT_LE(elements, 6000);
        // Printing the parsed outline must give the same text again, so repeated saving and
        // loading cannot let the coordinates drift.
        EXPECT_EQ(outlineText(parseOutline(*a.outline)), a.outline);
        const QRectF bounds = path(preset).boundingRect();
        // The unit-square outline no longer carries the proportions, so the aspect is checked
        // against the design path, width over height.
        EXPECT_DOUBLE_EQ(a.aspect, bounds.width() / bounds.height());
        EXPECT_EQ(StampArt::fromPath(path(preset)), a);  // the table holds what the path makes
    }
}

TEST(PresetStampTest, ArtsOfFixedProportions)
{
    EXPECT_NEAR(art(PresetStamp::minus).aspect, 90.0 / 22.0, 1e-9);
    // The corners span 100 units in x and 7 to 93 in y, hence 86 in height.
    EXPECT_NEAR(art(PresetStamp::triangle).aspect, 100.0 / 86.0, 1e-9);
    const QRectF bar = parseOutline(*art(PresetStamp::minus).outline).boundingRect();
    // The outline text has five decimals, so the bounds are only checked to that precision.
    EXPECT_NEAR(bar.left(), 0, 1e-5);
    EXPECT_NEAR(bar.top(), 0, 1e-5);
    EXPECT_NEAR(bar.width(), 1, 1e-5);
    EXPECT_NEAR(bar.height(), 1, 1e-5);
    EXPECT_EQ(*art(PresetStamp::triangle).outline,
              QStringLiteral("M 0.50000 1.00000 L 0.00000 0.00000 L 1.00000 0.00000 Z"));
}

TEST(PresetStampTest, ArtCoversWhatTheConstructionPaints)
{
    for (PresetStamp preset : allCases<PresetStamp>()) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        const QImage expected = referenceImage(preset);
        const QImage actual = artImage(preset);
        // The summed alpha differences are measured against the reference's own ink, not the
        // picture's area, so a thin shape is judged as strictly as a large one. If the reference
        // had 20,000 opaque pixels, the mismatch would have to stay below the worth of 200.
        double difference = 0, total = 0;
        for (int y = 0; y < side; ++y) {
            const uchar *a = actual.constScanLine(y);
            const uchar *e = expected.constScanLine(y);
            for (int x = 0; x < side; ++x) {
                difference += std::abs(a[4 * x + 3] - e[4 * x + 3]);
                total += e[4 * x + 3];
            }
        }
        // Catches a blank reference and also guards the division below.
        ASSERT_GT(total, 0);
        EXPECT_LT(difference / total, 0.01);  // faceted curves or a turned arc go well past this
    }
}

TEST(PresetStampTest, HolesStayEmptyWhenTheOutlineIsFilledNonZero)
{
    // Under the non-zero rule a hole stays open only if its contour runs against the one around
    // it, so a wrongly turned contour would fill it. The solid point keeps an empty picture from
    // passing.
    struct Case {
        PresetStamp preset;
        std::vector<QPointF> holes;  // the centre of each hole
        QPointF solid;               // a point of the shape itself
    };
    // Points must lie well clear of edges, because the test wants alpha of exactly 0 or 255. In
    // the target, (82, 50) is 32 from the centre, in the gap between 26 and 38, and (50, 69) is 19
    // away, in the ring between 13 and 26.
    const Case cases[] = {
        {PresetStamp::ring, {{50, 50}}, {50, 92}},
        {PresetStamp::target, {{50, 50}, {82, 50}}, {50, 69}},
        {PresetStamp::pin, {{50, 66}}, {50, 94}},
        {PresetStamp::moon, {{55, 55}}, {15, 50}},  // inside the outer disc, in the bite
        {PresetStamp::flower, {{50, 50}}, {50, 70}},
        {PresetStamp::ribbon, {{50, 66}}, {50, 84}},
        {PresetStamp::tag, {{26, 50}}, {60, 50}},
        {PresetStamp::house, {{50, 18}}, {25, 40}},  // the door
        {PresetStamp::smile, {{34, 62}, {66, 62}, {50, 23}}, {50, 80}},
        {PresetStamp::sad, {{34, 62}, {66, 62}, {50, 39}}, {50, 80}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.preset).toStdString());
        const QImage image = artImage(c.preset);
        for (const QPointF &hole : c.holes)
            EXPECT_EQ(alphaAt(image, hole), 0) << hole.x() << ", " << hole.y();
        EXPECT_EQ(alphaAt(image, c.solid), 255);
    }
}

TEST(PresetStampTest, TheTableIsSharedAcrossThreads)
{
    // Sized up front and not resized, so each thread writes its own element and no lock is needed.
    std::vector<const StampArt *> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value; by reference, a thread could see it after the loop had moved
    // on.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &art(PresetStamp::star); });
    // Joining makes the threads' writes visible here, and a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread &t : threads)
        t.join();
    // Comparing addresses rather than contents shows that the calls return one shared object, not
    // equal copies.
    for (const StampArt *a : seen)
        EXPECT_EQ(a, &art(PresetStamp::star));
}
