/*
 * Checks the unions, differences and stroke outlines of PathOps, largely by painting. A result
 * path and a reference drawn with plain QPainter calls go into pictures of the same size, and
 * their alpha channels are compared as a whole or at chosen points. Several results are filled
 * under both the winding and the odd-even rule, which agree only when contours do not overlap and
 * holes run against their surroundings. Contour directions and the fineness of flattened curves
 * are checked on the path itself.
 */
#include "platform/PathOps.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

namespace {

constexpr int side = 200;

// Paints into a 200 × 200 picture of the box (0, 0, 100, 100), y up.
QImage paint(const std::function<void(QPainter &)> &draw)
{
    // This format stores four bytes a pixel with alpha last on any byte order, which is why
    // alphaAt and mismatch can read byte 4 * x + 3.
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps x to 2x and y to 200 - 2y, so design point (50, 75) lands on pixel (100, 50). alphaAt
    // repeats this mapping and must change along with it.
    painter.setTransform(QTransform(side / 100.0, 0, 0, -side / 100.0, 0, side));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    draw(painter);
    // The painter has to let go of the image before the image is handed back.
    painter.end();
    return image;
}

// The path is taken by value, so setting the rule leaves the caller's path as it was.
QImage filled(QPainterPath path, Qt::FillRule rule)
{
    path.setFillRule(rule);
    return paint([&](QPainter &p) { p.drawPath(path); });
}

// Points must lie inside the box: y = 0 would give row 200 and x = 100 column 200, each one past
// the end. As an example, (50, 64) reads column 100, row 72.
int alphaAt(const QImage &image, QPointF designPoint)
{
    const int x = static_cast<int>(designPoint.x() * side / 100);
    const int y = static_cast<int>(side - designPoint.y() * side / 100);
    return image.constScanLine(y)[4 * x + 3];
}

// Summed alpha difference as a share of the reference's summed alpha.
double mismatch(const QImage &actual, const QImage &reference)
{
    double difference = 0, total = 0;
    for (int y = 0; y < side; ++y) {
        const uchar *a = actual.constScanLine(y);
        const uchar *r = reference.constScanLine(y);
        for (int x = 0; x < side; ++x) {
            difference += std::abs(a[4 * x + 3] - r[4 * x + 3]);
            total += r[4 * x + 3];
        }
    }
    // An empty reference has no total to divide by, so the raw sum comes back: 0 when both
    // pictures are empty, otherwise a number well above the tests' limits.
    return total > 0 ? difference / total : difference;
}

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath p;
    p.addEllipse(centre, radius, radius);
    return p;
}

// With y up, going right first and then up is counter-clockwise and gives a positive signedArea;
// the other branch gives a negative one.
QPainterPath square(double x, double y, double size, bool counterClockwise)
{
    QPainterPath p;
    p.moveTo(x, y);
    if (counterClockwise) {
        p.lineTo(x + size, y);
        p.lineTo(x + size, y + size);
        p.lineTo(x, y + size);
    } else {
        p.lineTo(x, y + size);
        p.lineTo(x + size, y + size);
        p.lineTo(x + size, y);
    }
    p.closeSubpath();
    return p;
}

// Shoelace sum, with the modulo joining the last point to the first. The square (0,0), (1,0),
// (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, so its area is 1. A repeated closing point adds zero and
// does no harm.
double signedArea(const QPolygonF &polygon)
{
    double twice = 0;
    for (qsizetype k = 0; k < polygon.size(); ++k) {
        const QPointF &a = polygon[k];
        const QPointF &b = polygon[(k + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2;
}

} // namespace

TEST(PathOpsTest, BooleanResultsCoverWhatPaintingTheInputsCovers)
{
    const QPainterPath a = disc({40, 50}, 30), b = disc({65, 50}, 25), c = disc({50, 50}, 12);
    struct Case {
        const char *name;
        QPainterPath result;
        std::function<void(QPainter &)> reference;
    };
    const Case cases[] = {
        {"union", PathOps::united(a, b),
         [&](QPainter &p) { p.drawPath(a); p.drawPath(b); }},
        {"difference", PathOps::subtracted(a, b),
         [&](QPainter &p) {
             p.drawPath(a);
             // This mode lowers the alpha already painted wherever the next shape covers it, so
             // drawing b cuts it out of a.
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.drawPath(b);
         }},
        {"union of a difference", PathOps::united(PathOps::subtracted(PathOps::united(a, b), c), disc({50, 50}, 5)),
         [&](QPainter &p) {
             p.drawPath(a);
             p.drawPath(b);
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.drawPath(c);
             // Without going back to normal painting, the small disc would erase instead of
             // filling the middle of the hole.
             p.setCompositionMode(QPainter::CompositionMode_SourceOver);
             p.drawPath(disc({50, 50}, 5));
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.result.fillRule(), Qt::WindingFill);
        const QImage reference = paint(k.reference);
        EXPECT_LT(mismatch(filled(k.result, Qt::WindingFill), reference), 0.005);
        // An area covered twice by contours of the same direction has winding number 2: filled
        // under the winding rule, empty under odd-even. Passing both checks rules out such
        // overlaps.
        EXPECT_LT(mismatch(filled(k.result, Qt::OddEvenFill), reference), 0.005);
    }
}

TEST(PathOpsTest, EveryInputIsReadWithTheWindingRule)
{
    // Two squares drawn the same way round: with the winding rule the inner one is no hole.
    QPainterPath nested = square(10, 10, 80, true);
    nested.addPath(square(30, 30, 40, true));
    // Under this rule (50, 50) would be a hole, being inside two contours. The full alpha below
    // shows that the rule set on the input is not used, for united and for subtracted alike.
    nested.setFillRule(Qt::OddEvenFill);
    const QPainterPath result = PathOps::united(nested, disc({90, 90}, 5));
    EXPECT_EQ(alphaAt(filled(result, Qt::WindingFill), {50, 50}), 255);
    EXPECT_EQ(alphaAt(filled(PathOps::subtracted(nested, disc({90, 90}, 5)), Qt::WindingFill), {50, 50}), 255);
}

TEST(PathOpsTest, HolesStayOpenUnderTheWindingRule)
{
    // A ring, a disc inside its hole, and a ring around the lot: three levels of nesting.
    const QPainterPath ring = PathOps::subtracted(disc({50, 50}, 30), disc({50, 50}, 20));
    const QPainterPath outer = PathOps::subtracted(disc({50, 50}, 48), disc({50, 50}, 40));
    const QPainterPath all = PathOps::united({ring, disc({50, 50}, 8), outer});
    const QImage image = filled(all, Qt::WindingFill);
    // The sample points lie 0, 14, 25, 35 and 44 from the centre, each well inside one of the
    // bands bounded by the radii 8, 20, 30, 40 and 48, so antialiased edges cannot touch them.
    EXPECT_EQ(alphaAt(image, {50, 50}), 255);   // the disc
    EXPECT_EQ(alphaAt(image, {50, 64}), 0);     // the ring's hole
    EXPECT_EQ(alphaAt(image, {50, 75}), 255);   // the ring
    EXPECT_EQ(alphaAt(image, {50, 85}), 0);     // between the ring and the outer ring
    EXPECT_EQ(alphaAt(image, {50, 94}), 255);   // the outer ring

    // Outer boundaries run with positive area, holes with negative.
    const QList<QPolygonF> contours = all.toSubpathPolygons();
    // Each of the two rings gives an outer boundary and a hole, and the disc gives one boundary:
    // five contours, three of them positive.
    ASSERT_EQ(contours.size(), 5);
    int positive = 0;
    for (const QPolygonF &contour : contours)
        positive += signedArea(contour) > 0;
    EXPECT_EQ(positive, 3);
}

TEST(PathOpsTest, SmallCurvesAreNotFaceted)
{
    // The clipper would put two pieces on each quarter of so small a circle.
    const double radius = 2;
    const QPainterPath result = PathOps::united(disc({10, 10}, radius), disc({12, 10}, radius));
    ASSERT_GT(result.elementCount(), 64);
    double worst = 0;
    for (int i = 1; i < result.elementCount(); ++i) {
        const QPointF a = result.elementAt(i - 1), b = result.elementAt(i);
        // A move starts a new contour, so the line from the previous element to it is not part of
        // the outline.
        if (result.elementAt(i).isMoveTo())
            continue;
        // Midpoint of each straight piece against the nearer circle.
        const QPointF m = (a + b) / 2;
        // A chord strays furthest from its arc at its midpoint. Points of the union's outline lie
        // on one circle or the other, hence the smaller of the two distances.
        const double toFirst = std::abs(std::hypot(m.x() - 10, m.y() - 10) - radius);
        const double toSecond = std::abs(std::hypot(m.x() - 12, m.y() - 10) - radius);
        worst = std::max(worst, std::min(toFirst, toSecond));
    }
    // Two pieces a quarter would be off by 1 - cos(22.5°), about 0.076 of the radius, far above
    // this limit.
    EXPECT_LT(worst, 0.001 * radius);
}

TEST(PathOpsTest, StrokeOutlinesFillLikeAPen)
{
    QPainterPath zigzag;
    zigzag.moveTo(10, 20);
    zigzag.lineTo(30, 80);
    zigzag.lineTo(50, 20);
    zigzag.lineTo(70, 80);
    const QPainterPath outline = PathOps::stroked(zigzag, 12, Qt::RoundCap, Qt::RoundJoin, 10);
    EXPECT_EQ(outline.fillRule(), Qt::WindingFill);
    const QImage byPen = paint([&](QPainter &p) {
        p.setPen(QPen(Qt::black, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // paint() starts with a black brush, which would fill the area between the zigzag's legs
        // as well.
        p.setBrush(Qt::NoBrush);
        p.drawPath(zigzag);
    });
    EXPECT_LT(mismatch(filled(outline, Qt::WindingFill), byPen), 0.01);

    // Joined to a shape whose bounds it does not meet, the outline's loops at the joins must
    // not turn into holes.
    const QPainterPath joined = PathOps::united(outline, disc({92, 10}, 6));
    const QImage reference = paint([&](QPainter &p) {
        // Drawn before the pen is set, so the disc gets no 12-unit outline that would make it
        // larger.
        p.drawPath(disc({92, 10}, 6));
        p.setPen(QPen(Qt::black, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(zigzag);
    });
    EXPECT_LT(mismatch(filled(joined, Qt::WindingFill), reference), 0.01);
    EXPECT_LT(mismatch(filled(joined, Qt::OddEvenFill), reference), 0.01);
}

TEST(PathOpsTest, DegenerateInputs)
{
    EXPECT_TRUE(PathOps::united(QList<QPainterPath>{}).isEmpty());
    // The first disc lies wholly inside the second, so nothing is left.
    EXPECT_TRUE(PathOps::subtracted(disc({50, 50}, 10), disc({50, 50}, 20)).isEmpty());
    const QPainterPath alone = PathOps::united(QList<QPainterPath>{disc({50, 50}, 10)});
    // A single input must keep its width of 2 × 10, so flattening may not cut off the circle's
    // leftmost and rightmost points.
    EXPECT_NEAR(alone.boundingRect().width(), 20, 1e-6);
    // Far apart, a difference leaves the first shape whole.
    const QPainterPath apart = PathOps::subtracted(disc({20, 20}, 10), disc({80, 80}, 10));
    EXPECT_LT(mismatch(filled(apart, Qt::WindingFill), filled(disc({20, 20}, 10), Qt::WindingFill)), 0.01);
}
