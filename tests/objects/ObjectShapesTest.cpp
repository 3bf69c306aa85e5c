#include "objects/DrawSpec.h"
#include "objects/ObjectShapes.h"

#include "objects/ObjectFixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <tuple>

using ObjectFixtures::make;

namespace {

void expectRectNear(const QRectF &actual, const QRectF &expected, double tolerance = 0.01)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

} // namespace

TEST(ObjectShapes, BoxShapesAreInsetSoTheStrokeStaysInside)
{
    MarkObject tiny = make(Tool::rectangle, {0, 0}, {2, 2}, 10);
    const DrawSpec spec = *tiny.drawSpec();
    EXPECT_EQ(spec.path.boundingRect().size(), QSizeF(0, 0));
    EXPECT_TRUE(spec.stroke && !spec.fill);
    EXPECT_EQ(spec.lineJoin, Qt::MiterJoin);

    MarkObject rounded = make(Tool::roundedRect, {0, 0}, {20, 100}, 4);
    rounded.style = ShapeStyle::fill;
    const DrawSpec filled = *rounded.drawSpec();
    QPainterPath expected;
    expected.setFillRule(Qt::WindingFill);
    expected.addRoundedRect(QRectF(0, 0, 20, 100), 10, 10);  // radius held to half the width
    EXPECT_EQ(filled.path, expected);
    EXPECT_TRUE(filled.fill && !filled.stroke);

    MarkObject both = make(Tool::ellipse, {100, 100}, {0, 0}, 4);
    both.style = ShapeStyle::both;
    both.right = QStringLiteral("not a colour");
    const DrawSpec ellipse = *both.drawSpec();
    EXPECT_EQ(ellipse.path.boundingRect(), QRectF(2, 2, 96, 96));
    EXPECT_EQ(*ellipse.fill, QColor(Qt::white));  // an unreadable secondary colour is white
    EXPECT_EQ(*ellipse.stroke, QColor(Qt::black));
}

TEST(ObjectShapes, ArrowHeads)
{
    const DrawSpec stub = *make(Tool::arrow, {0, 0}, {0.5, 0.5}, 2).drawSpec();
    EXPECT_FALSE(stub.head);
    EXPECT_EQ(stub.lineCap, Qt::RoundCap);

    struct Row { double size; double length; double width; };
    for (const Row row : {Row{2, 10, 8}, Row{6, 24, 18}}) {
        const DrawSpec spec = *make(Tool::arrow, {0, 0}, {100, 0}, row.size).drawSpec();
        ASSERT_TRUE(spec.head);
        expectRectNear(spec.head->boundingRect(), QRectF(100 - row.length, -row.width / 2, row.length, row.width));
        EXPECT_EQ(spec.path.currentPosition(), QPointF(100 - row.length, 0));
        EXPECT_EQ(spec.lineCap, Qt::FlatCap);
    }
}

TEST(ObjectShapes, BubbleFillAndTail)
{
    MarkObject bubble = make(Tool::bubble, {0, 0}, {200, 100}, 4);
    bubble.right = QStringLiteral("#FFFFFF");
    const DrawSpec plain = *bubble.drawSpec();
    EXPECT_TRUE(plain.stroke && plain.fill);
    bubble.dashed = true;
    EXPECT_FALSE(bubble.drawSpec()->dashed);

    bubble.right = QStringLiteral("#FFFFFF00");
    const DrawSpec outlineOnly = *bubble.drawSpec();
    EXPECT_TRUE(outlineOnly.stroke);
    EXPECT_FALSE(outlineOnly.fill);
    EXPECT_TRUE(bubble.area(0).contains(QPointF(100, 50)));  // the body still counts

    bubble.tail = QPointF(150, 50);  // inside the body: no tail
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRoundedRect(QRectF(2, 2, 196, 96), 16, 16);
    EXPECT_EQ(bubble.bubblePath(), body);

    // Far to the left: body 196 × 96 with radius 16, tail base 38.4 wide at x = 37.2.
    bubble.tail = QPointF(-300, 50);
    const QPainterPath path = bubble.bubblePath();
    expectRectNear(path.boundingRect(), QRectF(-300, 2, 498, 96), 0.05);
    // Where the tail crosses x = 1 it is 38.4 × 301 / 337.2 ≈ 34.28 wide around y = 50.
    EXPECT_TRUE(path.contains(QPointF(1, 33.3)));
    EXPECT_TRUE(path.contains(QPointF(1, 66.7)));
    EXPECT_FALSE(path.contains(QPointF(1, 32.4)));
    EXPECT_FALSE(path.contains(QPointF(1, 67.6)));
    EXPECT_TRUE(path.contains(QPointF(8, 92)));   // inside the corner radius of 16
    EXPECT_FALSE(path.contains(QPointF(4, 96)));  // outside it
}

TEST(ObjectShapes, LoupeSourceCircleAndConnector)
{
    struct Row { std::optional<double> magnify; double diameter; };
    for (const Row row : {Row{4, 35}, Row{1, 140 / 1.1}, Row{std::nullopt, 70}}) {
        MarkObject loupe = make(Tool::loupe, {0, 0}, {50, 0}, 140);  // lens overlaps: no connector
        loupe.magnify = row.magnify;
        const QPainterPath path = loupe.loupePath();
        expectRectNear(path.boundingRect(), QRectF(-row.diameter / 2, -row.diameter / 2, row.diameter, row.diameter));
    }

    MarkObject far = make(Tool::loupe, {0, 0}, {300, 0}, 140);
    far.magnify = 4;
    const QPainterPath path = far.loupePath();
    expectRectNear(path.boundingRect(), QRectF(-17.5, -17.5, 230 + 17.5, 35));
    EXPECT_EQ(path.currentPosition(), QPointF(230, 0));

    // The area covers the lens, the source circle and the connector.
    const QPainterPath area = far.area(2);
    for (QPointF inside : {QPointF(300, 0), QPointF(0, 0), QPointF(100, 0), QPointF(300, 71)})
        EXPECT_TRUE(area.contains(inside)) << inside.x() << "," << inside.y();
    EXPECT_FALSE(area.contains(QPointF(100, 10)));
}

TEST(ObjectShapes, BackingPads)
{
    struct Row { double fontSize; double pad; };
    for (const Row row : {Row{8, 3}, Row{40, 10}}) {
        MarkObject text = make(Tool::text, {10, 200}, {10, 200}, 1);
        text.text = QStringLiteral("Hi");
        text.font.size = row.fontSize;
        text.back = BackFill{BackStyle::box, QStringLiteral("#FFFFFF")};
        const QRectF box = text.rect();
        expectRectNear(text.backingPath()->boundingRect(), box.adjusted(-row.pad, -row.pad, row.pad, row.pad));
    }

    MarkObject line = make(Tool::line, {0, 0}, {100, 0}, 4);
    line.back = BackFill{BackStyle::box, QStringLiteral("#FFFFFF")};
    // Area at margin 0 spans (-2, -2, 104, 4): pad max(0.12 × 4, 4) = 4.
    expectRectNear(line.backingPath()->boundingRect(), QRectF(-6, -6, 112, 12));

    MarkObject bubble = make(Tool::bubble, {0, 0}, {100, 100}, 4);
    bubble.back = line.back;
    EXPECT_FALSE(bubble.backingPath());  // bubbles take no backing
    line.back->style = BackStyle::none;
    EXPECT_FALSE(line.backingPath());
}

TEST(ObjectShapes, AreaIsTheUnionOfItsParts)
{
    // A filled shape is not grown by the margin; a stroked one is, on both sides of the stroke.
    MarkObject filled = make(Tool::rectangle, {0, 0}, {100, 100}, 4);
    filled.style = ShapeStyle::fill;
    EXPECT_EQ(filled.area(5).boundingRect(), QRectF(0, 0, 100, 100));

    MarkObject both = filled;
    both.style = ShapeStyle::both;
    const QPainterPath area = both.area(3);
    expectRectNear(area.boundingRect(), QRectF(-3, -3, 106, 106), 0.05);
    // Inside the fill and inside the inner half of the stroke band, and in the middle.
    for (QPointF inside : {QPointF(4, 50), QPointF(-2, 50), QPointF(50, 50), QPointF(96, 96)})
        EXPECT_TRUE(area.contains(inside)) << inside.x() << "," << inside.y();

    MarkObject outline = both;
    outline.style = ShapeStyle::outline;
    EXPECT_FALSE(outline.area(3).contains(QPointF(50, 50)));  // an outline covers its band only
    EXPECT_TRUE(outline.area(3).contains(QPointF(4, 50)));

    const QPainterPath arrow = make(Tool::arrow, {0, 0}, {100, 0}, 2).area(1);
    EXPECT_TRUE(arrow.contains(QPointF(98, 0)));
    EXPECT_TRUE(arrow.contains(QPointF(91, 3.5)));  // in the head, outside the shaft
    EXPECT_FALSE(arrow.contains(QPointF(50, 3)));

    MarkObject bare = make(Tool::stamp, {0, 0}, {10, 10}, 10);  // no art: nothing drawn
    EXPECT_TRUE(bare.area(1).isEmpty());
    EXPECT_TRUE(bare.paintedBounds().isNull());
}

TEST(ObjectShapes, PaintedBounds)
{
    MarkObject square = make(Tool::rectangle, {0, 0}, {100, 100}, 4);
    square.style = ShapeStyle::fill;
    EXPECT_EQ(square.paintedBounds(), QRectF(0, 0, 100, 100));
    square.shadow = ObjectShadow{8, 5, 0.5};
    // The union of (0, 0, 100, 100) and (-8.46, -15.54, 124, 124).
    expectRectNear(square.paintedBounds(), QRectF(-8.4645, -15.5355, 124, 124));

    // Curves count by their extent, not by their control points (which reach 200 here).
    MarkObject arch = make(Tool::stamp, {0, 0}, {100, 100}, 100);
    arch.style = ShapeStyle::fill;
    arch.stamp = StampArt{QStringLiteral("M 0 0 C 0 2 1 2 1 0 Z"), std::nullopt, 1};
    expectRectNear(arch.paintedBounds(), QRectF(0, 0, 100, 150));
}

TEST(ObjectShapes, ExpandOverlappingObjects)
{
    auto square = [](double x) {
        MarkObject object = make(Tool::rectangle, {x, 0}, {x + 10, 10}, 1);
        object.style = ShapeStyle::fill;
        return object;
    };
    // A and C overlap, B lies apart.
    const QList<MarkObject> apart{square(0), square(100), square(5)};
    EXPECT_EQ(expandOverlappingObjects({2}, apart), (QSet<int>{0, 2}));
    // A overlaps B, B overlaps C: the chain pulls A in through B.
    const QList<MarkObject> chain{square(0), square(8), square(16)};
    EXPECT_EQ(expandOverlappingObjects({2}, chain), (QSet<int>{0, 1, 2}));
    // Only objects below a member join.
    EXPECT_EQ(expandOverlappingObjects({0}, chain), (QSet<int>{0}));
    EXPECT_EQ(expandOverlappingObjects({}, chain), QSet<int>{});
    EXPECT_EQ(expandOverlappingObjects({3}, {}), QSet<int>{3});
}

TEST(ObjectShapes, DamagedNumbersDoNotBreakShapesOrDrawing)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    for (Tool tool : {Tool::text, Tool::line, Tool::arrow, Tool::rectangle, Tool::roundedRect, Tool::ellipse,
                      Tool::marker, Tool::bubble, Tool::loupe, Tool::stamp}) {
        for (const auto &[a, b, size] : {std::tuple{QPointF(nan, 0), QPointF(10, 10), 2.0},
                                         std::tuple{QPointF(0, 0), QPointF(inf, 10), 2.0},
                                         std::tuple{QPointF(-1e300, 0), QPointF(1e300, 1e300), 1e300},
                                         std::tuple{QPointF(0, 0), QPointF(10, 10), nan},
                                         std::tuple{QPointF(0, 0), QPointF(10, 10), -50.0}}) {
            SCOPED_TRACE(rawValue(tool).toStdString() + " " + std::to_string(a.x()) + " " + std::to_string(b.x()) + " "
                         + std::to_string(size));
            MarkObject object = make(tool, a, b, size);
            object.text = QStringLiteral("x");
            object.font.size = size;
            object.tail = b;
            object.magnify = size;
            object.corner = size;
            object.shadow = ObjectShadow{size, size, 0.5};
            object.back = BackFill{BackStyle::rounded, QStringLiteral("#FFFFFF")};
            object.stamp = StampArt{QStringLiteral("M 0 0 L 1 0 L 1 1 Z"), std::nullopt, size};
            // An object whose numbers cannot be drawn has no outline, covers nothing and paints
            // nothing, rather than a shape made of NaN or of wrapped coordinates.
            EXPECT_TRUE(object.area(1).isEmpty());
            EXPECT_TRUE(object.paintedBounds().isEmpty());
            QImage image(20, 20, QImage::Format_RGBA8888_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                object.draw(painter);
            }
            QImage clear(20, 20, QImage::Format_RGBA8888_Premultiplied);
            clear.fill(Qt::transparent);
            EXPECT_EQ(image, clear);
            EXPECT_FALSE(object.shadowImage().has_value());
        }
    }
}

TEST(ObjectShapes, LinesWhoseEndsMeetStillCoverTheirDot)
{
    // A line or arrow dragged to no length draws a round dot, so it can still be seen and hit.
    for (Tool tool : {Tool::line, Tool::arrow}) {
        const MarkObject object = make(tool, {20, 30}, {20, 30}, 10);
        expectRectNear(object.area(0).boundingRect(), QRectF(15, 25, 10, 10), 0.05);
        expectRectNear(object.area(2).boundingRect(), QRectF(13, 23, 14, 14), 0.05);
        EXPECT_TRUE(object.area(0).contains(QPointF(23, 30)));
        expectRectNear(object.paintedBounds(), QRectF(14, 24, 12, 12), 0.05);
    }
}
