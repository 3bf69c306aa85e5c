#include "objects/DrawSpec.h"

#include "platform/CanvasPainter.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <thread>
#include <vector>

namespace {

// Premultiplied alpha of one pixel of a layer image, in canvas coordinates (y up).
int alphaAt(const QImage &image, int x, int canvasY)
{
    return image.constScanLine(image.height() - 1 - canvasY)[4 * x + 3];
}

QColor colorAt(const QImage &image, int x, int canvasY)
{
    return TestImages::pixel(image, x, image.height() - 1 - canvasY);
}

QImage drawn(const DrawSpec &spec, QColor background = Qt::transparent, int size = 100)
{
    QImage image = TestImages::filled(size, size, background);
    CanvasPainter canvas(&image);
    DrawSpec::render(canvas.painter(), spec);
    return image;
}

QPainterPath rectPath(const QRectF &r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

TEST(DrawSpec, FillsBeforeStrokingAndHeadTakesTheStrokeColour)
{
    QPainterPath head;
    head.addRect(QRectF(80, 80, 10, 10));
    DrawSpec spec{.path = rectPath(QRectF(20, 20, 40, 40)), .stroke = QColor(Qt::blue),
                  .fill = QColor(Qt::red), .lineWidth = 6, .antialias = false, .head = head};
    const QImage image = drawn(spec);
    EXPECT_EQ(colorAt(image, 40, 40), QColor(Qt::red));
    EXPECT_EQ(colorAt(image, 21, 40), QColor(Qt::blue));  // stroke lies over the fill's edge
    EXPECT_EQ(colorAt(image, 85, 85), QColor(Qt::blue));

    spec.stroke.reset();  // no stroke: no head either
    const QImage withoutStroke = drawn(spec);
    EXPECT_EQ(colorAt(withoutStroke, 21, 40), QColor(Qt::red));
    EXPECT_EQ(alphaAt(withoutStroke, 85, 85), 0);
}

TEST(DrawSpec, FillsByNonZeroWinding)
{
    // Two overlapping squares drawn in the same direction: odd-even filling would leave the
    // overlap empty.
    QPainterPath path;
    path.addRect(QRectF(10, 10, 50, 50));
    path.addRect(QRectF(30, 30, 50, 50));
    ASSERT_EQ(path.fillRule(), Qt::OddEvenFill);
    QPainterPath head;
    head.addRect(QRectF(0, 90, 8, 8));
    head.addRect(QRectF(2, 92, 4, 4));
    const QImage image = drawn({.path = path, .fill = QColor(Qt::green), .antialias = false});
    EXPECT_EQ(alphaAt(image, 45, 45), 255);
    const QImage withHead = drawn({.path = QPainterPath(), .stroke = QColor(Qt::black),
                                   .antialias = false, .head = head});
    EXPECT_EQ(alphaAt(withHead, 4, 94), 255);
}

TEST(DrawSpec, DashLengthsAreInPenWidths)
{
    QPainterPath line;
    line.moveTo(0, 50);
    line.lineTo(100, 50);
    const QImage image = drawn({.path = line, .stroke = QColor(Qt::black), .lineWidth = 4,
                                .dashed = true, .antialias = false});
    // 12 on, 8 off from the start of the line.
    for (int x = 0; x < 100; ++x) {
        const bool on = x % 20 < 12;
        EXPECT_EQ(alphaAt(image, x, 50), on ? 255 : 0) << "x = " << x;
    }
}

TEST(DrawSpec, ZeroLineWidthStrokesNothing)
{
    QPainterPath line;
    line.moveTo(10, 50);
    line.lineTo(90, 50);
    const QImage image = drawn({.path = line, .stroke = QColor(Qt::black), .lineWidth = 0});
    EXPECT_TRUE(TestImages::imagesNear(image, TestImages::filled(100, 100, Qt::transparent)));
}

TEST(DrawSpec, TransparentColoursErase)
{
    const QColor clear = withAlpha(Qt::black, 0);
    const QColor white(Qt::white);
    // Alpha 1: the stroked band is erased completely, the visible fill paints normally.
    {
        const DrawSpec spec{.path = rectPath(QRectF(20, 20, 60, 60)), .stroke = clear,
                            .fill = QColor(Qt::green), .lineWidth = 8, .antialias = false};
        const QImage image = drawn(spec, white);
        EXPECT_EQ(alphaAt(image, 20, 50), 0);
        EXPECT_EQ(alphaAt(image, 17, 50), 0);
        EXPECT_EQ(colorAt(image, 50, 50), QColor(Qt::green));
        EXPECT_EQ(colorAt(image, 5, 5), white);
    }
    // Alpha 0.5: the whole group erases by half.
    {
        const DrawSpec spec{.path = rectPath(QRectF(20, 20, 60, 60)), .stroke = clear,
                            .lineWidth = 8, .antialias = false, .alpha = 0.5};
        const QImage image = drawn(spec, white);
        EXPECT_NEAR(alphaAt(image, 20, 50), 128, 1);
        EXPECT_EQ(alphaAt(image, 50, 50), 255);  // inside the band nothing was drawn
        EXPECT_EQ(alphaAt(image, 5, 5), 255);
    }
}

TEST(DrawSpec, BelowFullAlphaTheGroupIsLaidDownOnce)
{
    // A stroke crossing itself, and a stroke over its own fill: one value everywhere.
    QPainterPath cross;
    cross.moveTo(10, 10);
    cross.lineTo(90, 90);
    cross.lineTo(90, 10);
    cross.lineTo(10, 90);
    const QImage crossing = drawn({.path = cross, .stroke = QColor(Qt::black), .lineWidth = 10,
                                   .antialias = false, .alpha = 0.5});
    EXPECT_NEAR(alphaAt(crossing, 30, 30), 128, 1);
    EXPECT_EQ(alphaAt(crossing, 50, 50), alphaAt(crossing, 30, 30));

    const QImage overFill = drawn({.path = rectPath(QRectF(20, 20, 60, 60)),
                                   .stroke = QColor(Qt::red), .fill = QColor(Qt::red),
                                   .lineWidth = 10, .antialias = false, .alpha = 0.5});
    EXPECT_NEAR(alphaAt(overFill, 50, 50), 128, 1);
    EXPECT_EQ(alphaAt(overFill, 22, 50), alphaAt(overFill, 50, 50));  // stroke over the fill
    EXPECT_EQ(alphaAt(overFill, 17, 50), alphaAt(overFill, 50, 50));  // stroke alone
}

TEST(DrawSpec, PaintsWithItsBlendMode)
{
    const DrawSpec spec{.path = rectPath(QRectF(0, 0, 50, 50)), .fill = QColor(128, 255, 64),
                        .antialias = false, .blend = QPainter::CompositionMode_Multiply};
    const QImage image = drawn(spec, QColor(200, 100, 255));
    const QColor c = colorAt(image, 10, 10);
    EXPECT_NEAR(c.red(), 200 * 128 / 255, 1);
    EXPECT_NEAR(c.green(), 100, 1);
    EXPECT_NEAR(c.blue(), 64, 1);
    EXPECT_EQ(colorAt(image, 80, 80), QColor(200, 100, 255));
}

TEST(DrawSpec, LeavesThePainterAsItFoundIt)
{
    QImage image = TestImages::filled(50, 50, Qt::white);
    QPainter painter(&image);
    painter.translate(3, 4);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setOpacity(0.7);
    const QPen pen(Qt::red, 3);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform before = painter.transform();
    const bool viewTransform = painter.viewTransformEnabled();
    for (double alpha : {1.0, 0.5}) {
        DrawSpec::render(painter, {.path = rectPath(QRectF(5, 5, 20, 20)),
                                   .stroke = withAlpha(Qt::black, 0), .fill = QColor(Qt::blue),
                                   .lineWidth = 7, .dashed = true, .antialias = true,
                                   .blend = QPainter::CompositionMode_Screen, .alpha = alpha});
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Multiply);
        EXPECT_DOUBLE_EQ(painter.opacity(), 0.7);
        EXPECT_EQ(painter.pen(), pen);
        EXPECT_EQ(painter.transform(), before);
        EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
        EXPECT_EQ(painter.viewTransformEnabled(), viewTransform);
    }
}

TEST(DrawSpec, GroupFollowsTheTransformAndClip)
{
    // Drawn below full alpha through a scaled, clipped painter: the group lands where a direct
    // drawing would and stays inside the clip.
    QImage image = TestImages::filled(100, 100, Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(QRect(0, 0, 50, 100));
    painter.scale(2, 2);
    DrawSpec::render(painter, {.path = rectPath(QRectF(10, 10, 30, 30)), .fill = QColor(Qt::black),
                               .antialias = false, .alpha = 0.5});
    painter.end();
    EXPECT_NEAR(TestImages::pixel(image, 30, 30).alpha(), 128, 1);
    EXPECT_EQ(TestImages::pixel(image, 19, 30).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(image, 60, 30).alpha(), 0);  // clipped away
}

TEST(DrawSpec, RendersOnAnyThreadThatOwnsThePainter)
{
    QPainterPath cross;
    cross.moveTo(10, 10);
    cross.lineTo(90, 90);
    cross.lineTo(90, 10);
    cross.lineTo(10, 90);
    const DrawSpec spec{.path = cross, .stroke = QColor(Qt::blue), .fill = QColor(Qt::yellow),
                        .lineWidth = 5, .dashed = true, .alpha = 0.6};
    const QImage reference = drawn(spec);
    std::vector<QImage> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                results[i] = drawn(spec);
        });
    for (std::thread &t : threads)
        t.join();
    for (const QImage &result : results)
        EXPECT_TRUE(TestImages::imagesNear(result, reference));
}

TEST(DrawSpec, ZeroLengthStrokesDrawTheirCaps)
{
    // A line whose ends meet: round caps make a dot one line width across, butt caps nothing.
    struct Row { Qt::PenCapStyle cap; int centre; int edge; int corner; };
    const Row rows[] = {
        {Qt::RoundCap, 255, 255, 0},
        {Qt::FlatCap, 0, 0, 0},
    };
    for (const Row &row : rows) {
        DrawSpec spec;
        QPainterPath point(QPointF(50, 50));
        point.lineTo(50, 50);
        spec.path = point;
        spec.stroke = QColor(Qt::black);
        spec.lineWidth = 20;
        spec.lineCap = row.cap;
        const QImage image = drawn(spec);
        EXPECT_EQ(alphaAt(image, 50, 50), row.centre) << row.cap;
        EXPECT_EQ(alphaAt(image, 50, 58), row.edge) << row.cap;   // 8 above the centre
        EXPECT_EQ(alphaAt(image, 58, 58), row.corner) << row.cap;  // outside the dot
        EXPECT_EQ(alphaAt(image, 50, 62), 0) << row.cap;
    }
}

TEST(DrawSpec, GroupLandsInPlaceOnHighDensityDevices)
{
    // A preview on a screen of two device pixels per unit: below full alpha the group must
    // cover the same device pixels as the shape does at full alpha.
    auto coverage = [](double alpha) {
        QImage image = TestImages::filled(200, 200, Qt::transparent);
        image.setDevicePixelRatio(2);
        {
            QPainter painter(&image);
            DrawSpec spec;
            spec.path = rectPath(QRectF(10, 15, 20, 30));
            spec.fill = QColor(Qt::black);
            spec.alpha = alpha;
            DrawSpec::render(painter, spec);
        }
        QRect covered;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.constScanLine(y)[4 * x + 3] > 0)
                    covered |= QRect(x, y, 1, 1);
        return covered;
    };
    EXPECT_EQ(coverage(1), QRect(20, 30, 40, 60));
    EXPECT_EQ(coverage(0.5), QRect(20, 30, 40, 60));
}

TEST(DrawSpec, PaintsUnderThePaintersOwnOpacity)
{
    // A caller drawing at half strength (a floating selection on a half-opaque layer) gets the
    // shape at half strength like the pictures and letters drawn beside it, and an eraser erases
    // by half; the specification's own alpha comes on top.
    struct Row { double alpha; QColor fill; QColor background; int expected; };
    const Row rows[] = {
        {1, Qt::black, Qt::transparent, 128},
        {0.5, Qt::black, Qt::transparent, 64},
        {1, withAlpha(Qt::black, 0), Qt::black, 128},
        {0.5, withAlpha(Qt::black, 0), Qt::black, 191},
    };
    for (const Row &row : rows) {
        QImage image = TestImages::filled(40, 40, row.background);
        {
            CanvasPainter canvas(&image);
            canvas.painter().setOpacity(0.5);
            DrawSpec::render(canvas.painter(), {.path = rectPath(QRectF(5, 5, 30, 30)), .fill = row.fill,
                                                .alpha = row.alpha});
        }
        EXPECT_NEAR(alphaAt(image, 20, 20), row.expected, 1) << row.alpha << " " << row.fill.alpha();
    }
}
