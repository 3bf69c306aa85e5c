#include "objects/BackStyle.h"
#include "objects/ObjectShadow.h"

#include "platform/CanvasPainter.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

TEST(BackStyle, RawValuesInPickerOrder)
{
    const QList<BackStyle> expected{BackStyle::none, BackStyle::box, BackStyle::rounded, BackStyle::oval};
    EXPECT_EQ(allCases<BackStyle>(), expected);
    for (BackStyle style : allCases<BackStyle>())
        EXPECT_EQ(fromRawValue<BackStyle>(rawValue(style)), style);
    EXPECT_EQ(rawValue(BackStyle::rounded), QStringLiteral("rounded"));
    EXPECT_FALSE(fromRawValue<BackStyle>(u"Rounded").has_value());
    EXPECT_FALSE(fromRawValue<BackStyle>(u"circle").has_value());
}

TEST(BackStyle, BackingPaths)
{
    const QRectF rect(10, 20, 30, 40);
    EXPECT_EQ(path(BackStyle::none, rect, 5).elementCount(), 0);
    EXPECT_EQ(path(BackStyle::box, rect, 5).boundingRect(), QRectF(5, 15, 40, 50));
    EXPECT_EQ(path(BackStyle::rounded, rect, 5).boundingRect(), QRectF(5, 15, 40, 50));

    // A 2 × 2 rectangle with pad 1 grows to 4 × 4: the radius is held to 2, making a circle.
    const QRectF small(0, 0, 2, 2);
    EXPECT_DOUBLE_EQ(roundedBackingRadius(small.adjusted(-1, -1, 1, 1), 1), 2);
    const QPainterPath circle = path(BackStyle::rounded, small, 1);
    EXPECT_FALSE(circle.contains(QPointF(-0.7, -0.7)));  // inside a radius-4 corner cut, outside the circle
    EXPECT_TRUE(circle.contains(QPointF(1, 1)));
    EXPECT_DOUBLE_EQ(roundedBackingRadius(QRectF(0, 0, 500, 500), 10), 12);
    EXPECT_DOUBLE_EQ(roundedBackingRadius(QRectF(0, 0, 500, 500), 1), 4);

    // An oval around a zero-size rectangle with pad 6 is a circle of diameter 6.
    const QPainterPath oval = path(BackStyle::oval, QRectF(50, 50, 0, 0), 6);
    EXPECT_NEAR(oval.boundingRect().width(), 6, 1e-9);
    EXPECT_NEAR(oval.boundingRect().height(), 6, 1e-9);
    EXPECT_NEAR(oval.boundingRect().center().x(), 50, 1e-9);
    // Around a real box the ellipse passes the corners with half the pad to spare.
    const QRectF box(0, 0, 100, 60);
    const QRectF ovalBox = path(BackStyle::oval, box, 8).boundingRect();
    EXPECT_NEAR(ovalBox.width(), 100 * std::sqrt(2.0) + 8, 1e-6);
    EXPECT_NEAR(ovalBox.height(), 60 * std::sqrt(2.0) + 8, 1e-6);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(path(BackStyle::box, QRectF(0, 0, nan, 10), 5).elementCount(), 0);
    EXPECT_EQ(path(BackStyle::oval, rect, nan).elementCount(), 0);
}

namespace {

// The shadow image drawn into a layer the way objects draw it, for looking at it on screen.
QImage layerWithShadow(const ObjectShadow::Rendered &shadow, int size)
{
    QImage layer = TestImages::filled(size, size, Qt::transparent);
    CanvasPainter canvas(&layer);
    canvas.drawImageUpright(shadow.rect, shadow.image);
    return layer;
}

// Alpha-weighted centre of a layer image, in image (row-down) pixel coordinates.
QPointF centroid(const QImage &image)
{
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const double a = row[4 * x + 3];
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
            total += a;
        }
    }
    return total > 0 ? QPointF(sx / total, sy / total) : QPointF(-1, -1);
}

int alpha(const QImage &image, int x, int y)
{
    return image.constScanLine(y)[4 * x + 3];
}

std::function<void(CanvasPainter &)> fills(QRectF rect)
{
    return [rect](CanvasPainter &canvas) { canvas.painter().fillRect(rect, Qt::red); };
}

} // namespace

TEST(ObjectShadow, FallsRightAndDownOnScreen)
{
    const QRectF bounds(40, 40, 20, 20);  // centre (50, 50) in canvas and in image rows
    for (double d : {0.0, 6.0, 14.0}) {
        const auto shadow = ObjectShadow::render(bounds, 4, d, 0.5, fills(bounds));
        ASSERT_TRUE(shadow.has_value());
        const QPointF c = centroid(layerWithShadow(*shadow, 100));
        const double o = 0.7071 * d;
        EXPECT_NEAR(c.x(), 50 + o, 0.05) << "distance " << d;
        EXPECT_NEAR(c.y(), 50 + o, 0.05) << "distance " << d;  // image rows grow downwards
    }
}

TEST(ObjectShadow, RectangleAndMargin)
{
    const auto shadow = ObjectShadow::render(QRectF(10.2, 20, 30, 40.5), 4, 10, 1, fills(QRectF(10.2, 20, 30, 40.5)));
    ASSERT_TRUE(shadow.has_value());
    // Moved by (7.071, −7.071), grown by 7 on every side, made integral.
    EXPECT_EQ(shadow->rect, QRectF(10, 5, 45, 56));
    EXPECT_EQ(shadow->image.size(), QSize(45, 56));
    EXPECT_EQ(shadow->image.format(), QImage::Format_RGBA8888_Premultiplied);
}

TEST(ObjectShadow, BlurFadesOutInsideTheMargin)
{
    // A 100-wide square with blur 20: the edge of the drawing sits at half strength and the
    // shadow has faded to nothing before the 31-pixel margin ends.
    const QRectF bounds(100, 100, 100, 100);
    const auto shadow = ObjectShadow::render(bounds, 20, 0, 1, fills(bounds));
    ASSERT_TRUE(shadow.has_value());
    ASSERT_EQ(shadow->rect, QRectF(69, 69, 162, 162));
    const QImage &image = shadow->image;
    const int row = 81;  // the middle of the square
    const int edge = 31;  // first column of the drawing
    EXPECT_NEAR(alpha(image, edge, row), 128, 12);
    EXPECT_NEAR(alpha(image, edge + 40, row), 255, 1);
    // One standard deviation (blur / 2) outside: about 16 % of the full strength.
    EXPECT_NEAR(alpha(image, edge - 10, row), 41, 10);
    for (int x = 1; x <= edge; ++x)
        EXPECT_LE(alpha(image, x - 1, row), alpha(image, x, row)) << "column " << x;
    EXPECT_LE(alpha(image, 0, row), 0);
    EXPECT_LE(alpha(image, 1, row), 0);
    EXPECT_LE(alpha(image, 161, row), 0);
    EXPECT_LE(alpha(image, 81, 0), 0);
    EXPECT_LE(alpha(image, 81, 161), 0);
}

TEST(ObjectShadow, OverlappingPartsCastOneShadow)
{
    const QRectF bounds(0, 0, 60, 30);
    const auto shadow = ObjectShadow::render(bounds, 0, 0, 0.5, [](CanvasPainter &canvas) {
        canvas.painter().fillRect(QRectF(0, 0, 40, 30), QColor(0, 0, 255, 200));
        canvas.painter().fillRect(QRectF(20, 0, 40, 30), QColor(0, 0, 255, 255));
    });
    ASSERT_TRUE(shadow.has_value());
    const QImage layer = layerWithShadow(*shadow, 80);
    const int y = 80 - 15;
    EXPECT_NEAR(alpha(layer, 30, y), 128, 1);  // both parts
    EXPECT_NEAR(alpha(layer, 50, y), 128, 1);  // one part
}

TEST(ObjectShadow, LargeShadowsAreReducedButCoverTheirRectangle)
{
    const QRectF bounds(1, 1, 4998, 4998);  // grown by 1: R is 5000 × 5000
    const auto shadow = ObjectShadow::render(bounds, 0, 0, 1, fills(bounds));
    ASSERT_TRUE(shadow.has_value());
    EXPECT_EQ(shadow->rect, QRectF(0, 0, 5000, 5000));
    ASSERT_EQ(shadow->image.size(), QSize(4000, 4000));
    // The drawing reaches to one canvas pixel from every edge of R, so does its shadow.
    for (QPoint p : {QPoint(1, 1), QPoint(3998, 1), QPoint(1, 3998), QPoint(3998, 3998), QPoint(2000, 2000)})
        EXPECT_EQ(alpha(shadow->image, p.x(), p.y()), 255) << p.x() << "," << p.y();
    EXPECT_LT(alpha(shadow->image, 0, 0), 255);
}

TEST(ObjectShadow, NoShadowForDegenerateOrNonFiniteInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    int calls = 0;
    auto draw = [&](CanvasPainter &) { ++calls; };
    // Grown by 1.5 × (−1) + 1 = −0.5 on every side: nothing left.
    EXPECT_FALSE(ObjectShadow::render(QRectF(5, 5, 0.5, 0.5), -1, 0, 1, draw).has_value());
    EXPECT_FALSE(ObjectShadow::render(QRectF(0, 0, nan, 5), 2, 2, 1, draw).has_value());
    EXPECT_FALSE(ObjectShadow::render(QRectF(0, 0, 5, 5), inf, 2, 1, draw).has_value());
    EXPECT_FALSE(ObjectShadow::render(QRectF(0, 0, 5, 5), 2, nan, 1, draw).has_value());
    EXPECT_FALSE(ObjectShadow::render(QRectF(0, 0, 5, 5), 2, 2, nan, draw).has_value());
    EXPECT_FALSE(ObjectShadow::render(QRectF(0, 0, 1e300, 5), 2, 2, 1, draw).has_value());
    EXPECT_EQ(calls, 0);
}
