#include "FilterFixtures.h"

#include "platform/filters/MotionBlur.h"
#include "platform/filters/Pixellate.h"
#include "platform/filters/UnsharpMask.h"
#include "platform/filters/VignetteEffect.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Filters;
using namespace FilterFixtures;

namespace {

QImage dotOnBlack(int size, int x, int y)
{
    QImage image = solid(size, size, 0, 0, 0, 255);
    std::fill_n(image.scanLine(y) + x * 4, 3, 255);
    return image;
}

} // namespace

TEST(MotionBlur, SpreadsAlongTheAngleOnly)
{
    constexpr double pi = std::numbers::pi;
    const QImage dot = dotOnBlack(41, 20, 20);
    // Radius 5 at 0°: eleven equal pixels along the row, nothing above or below.
    const QImage flat = MotionBlur{5, 0}.apply(dot, dot.rect());
    for (int x = 0; x < 41; ++x)
        EXPECT_EQ(at(flat, x, 20)[0], std::abs(x - 20) <= 5 ? 23 : 0) << x;  // 255 / 11
    EXPECT_EQ(at(flat, 20, 19)[0], 0);
    // 90° is vertical.
    const QImage up = MotionBlur{5, pi / 2}.apply(dot, dot.rect());
    EXPECT_EQ(at(up, 20, 15)[0], 23);
    EXPECT_EQ(at(up, 21, 20)[0], 0);
    // 45° in canvas coordinates (y up) runs to the upper right: in rows, x up while y down.
    const QImage diagonal = MotionBlur{6, pi / 4}.apply(dot, dot.rect());
    EXPECT_GT(at(diagonal, 23, 17)[0], 0);
    EXPECT_GT(at(diagonal, 17, 23)[0], 0);
    EXPECT_EQ(at(diagonal, 23, 23)[0], 0);
    EXPECT_EQ(at(diagonal, 17, 17)[0], 0);
}

TEST(MotionBlur, FlatStaysFlatAndRegionsMatch)
{
    const QImage flat = solid(60, 40, 90, 30, 10, 128);
    for (double angle : {0.0, 0.3, 1.2, 2.5, 4.0}) {
        EXPECT_TRUE(TestImages::imagesNear(MotionBlur{100, angle}.apply(flat, flat.rect()), flat, 0)) << angle;
        const QImage picture = varied(60, 40);
        const QRect region(7, 5, 31, 22);
        EXPECT_TRUE(TestImages::imagesNear(MotionBlur{13.5, angle}.apply(picture, region),
                                           MotionBlur{13.5, angle}.apply(picture, picture.rect()).copy(region), 0))
            << angle;
    }
}

TEST(Pixellate, GridStartsAtTheRegionsBottomLeft)
{
    // Every pixel distinct, so a block's value shows which pixels it averaged.
    QImage picture(14, 12, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) {
            std::uint8_t *p = picture.scanLine(y) + x * 4;
            p[0] = std::uint8_t(x * 10);
            p[1] = std::uint8_t(y * 10);
            p[2] = 0;
            p[3] = 255;
        }
    const QRect region(2, 1, 10, 10);  // rows 1 to 10, the bottom row being 10
    const QImage out = Pixellate::anchoredAtBottomLeft(region, 4).apply(picture, region);
    ASSERT_EQ(out.size(), region.size());
    // Columns 2–5, 6–9 full, 10–11 the partial block continues to column 13 of the picture.
    // Rows 7–10 and 3–6 full; rows 1–2 the partial top block, which reaches row 0 above.
    struct Block {
        int x0, x1, y0, y1;  // picture pixels averaged, inclusive
        int left, top;       // a pixel of the region inside the block
    };
    const Block blocks[] = {{2, 5, 7, 10, 2, 10}, {6, 9, 3, 6, 9, 3}, {10, 13, 7, 10, 11, 7}, {2, 5, -1, 2, 3, 1},
                            {10, 13, -1, 2, 10, 2}};
    for (const Block &b : blocks) {
        const int y0 = std::max(0, b.y0);
        const int red = (b.x0 + b.x1) * 10 / 2, green = (y0 + b.y1) * 10 / 2;
        const std::uint8_t *p = at(out, b.left - region.x(), b.top - region.y());
        EXPECT_NEAR(p[0], red, 1) << b.left << "," << b.top;
        EXPECT_NEAR(p[1], green, 1) << b.left << "," << b.top;
    }
    // Blocks are uniform.
    EXPECT_EQ(TestImages::pixel(out, 0, 9), TestImages::pixel(out, 3, 6));
    EXPECT_NE(TestImages::pixel(out, 3, 6), TestImages::pixel(out, 4, 6));
    EXPECT_NE(TestImages::pixel(out, 0, 6), TestImages::pixel(out, 0, 5));
}

TEST(Pixellate, BlockAveragesSplitTheRectangleEvenly)
{
    // Ten columns, three blocks of 3⅓ pixels each, on a ramp 0, 30, …, 270 (clamped to 255).
    QImage ramp(10, 2, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) {
            std::uint8_t *p = ramp.scanLine(y) + x * 4;
            p[0] = p[1] = p[2] = std::uint8_t(x * 25);
            p[3] = 255;
        }
    const QImage blocks = Pixellate::blockAverages(ramp, QRectF(0, 0, 10, 2), 3, 1);
    ASSERT_EQ(blocks.size(), QSize(3, 1));
    // Block 0 covers [0, 3⅓): pixels 0, 1, 2 fully and a third of pixel 3.
    const double b0 = (0 + 25 + 50 + 75 / 3.0) / (10 / 3.0);
    const double b1 = (75 * 2 / 3.0 + 100 + 125 + 150 * 2 / 3.0) / (10 / 3.0);
    EXPECT_NEAR(at(blocks, 0, 0)[0], b0, 0.5);
    EXPECT_NEAR(at(blocks, 1, 0)[0], b1, 0.5);
    EXPECT_TRUE(Pixellate::blockAverages(ramp, QRectF(0, 0, 0, 2), 3, 1).isNull());
}

TEST(Vignette, DarkensAwayFromTheCentreOnly)
{
    const QImage white = solid(101, 81, 255, 255, 255, 255);
    const VignetteEffect vignette{QPointF(50.5, 40.5), 30, 0.6, 0.5};
    const QImage out = vignette.apply(white, white.rect());
    EXPECT_EQ(at(out, 50, 40)[0], 255);  // within radius × (1 − falloff)
    EXPECT_EQ(at(out, 60, 40)[0], 255);
    EXPECT_EQ(at(out, 0, 0)[0], 102);    // beyond radius × (1 + falloff): × (1 − 0.6)
    EXPECT_EQ(at(out, 0, 0)[3], 255);
    const int between = at(out, 85, 40)[0];  // 35 from the centre
    EXPECT_LT(between, 255);
    EXPECT_GT(between, 102);
}

TEST(UnsharpMask, SharpensEdgesKeepsFlatAndAddsNoHaloAtTransparency)
{
    QImage edge = solid(40, 5, 60, 60, 60, 255);
    for (int y = 0; y < 5; ++y)
        for (int x = 20; x < 40; ++x)
            std::fill_n(edge.scanLine(y) + x * 4, 3, 180);
    const QImage out = UnsharpMask{2, 1}.apply(edge, edge.rect());
    EXPECT_LT(at(out, 19, 2)[0], 60);
    EXPECT_GT(at(out, 20, 2)[0], 180);
    EXPECT_EQ(at(out, 0, 2)[0], 60);
    EXPECT_EQ(at(out, 39, 2)[0], 180);

    QImage island = solid(40, 40, 0, 0, 0, 0);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) {
            std::uint8_t *p = island.scanLine(y) + x * 4;
            p[0] = p[1] = p[2] = 50;
            p[3] = 255;
        }
    const QImage sharpened = UnsharpMask{3, 1}.apply(island, island.rect());
    // A halo would lift the dark border by tens of levels; the 8-bit blur leaves at most 2.
    EXPECT_TRUE(TestImages::imagesNear(sharpened, island, 2));
}
