/*
 * Checks blending through an 8-bit coverage mask by comparing raw destination bytes with values
 * worked out by hand. One mask offers exact coverages of 128 and 255 beside a soft disc edge, and
 * uniform masks show how two coverages combine. The last tests cover refused input and compare one
 * large call with the same area done row by row.
 */
#include "platform/MaskCompositor.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A mask with an antialiased disc edge plus one column of exact 128 and one of 255.
QImage edgeMask(int size)
{
    QImage mask(size, size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    // Painting has to end before the mask's bytes are written directly.
    p.end();
    // The disc starts at x = 2, so these two columns replace nothing of its edge.
    for (int y = 0; y < size; ++y) {
        mask.scanLine(y)[0] = 128;
        mask.scanLine(y)[1] = 255;
    }
    return mask;
}

// Reads one stored byte, four to a pixel in the order red, green, blue, alpha, without any colour
// conversion: x = 1, c = 3 is byte 7 of the row.
int channel(const QImage &image, int x, int y, int c)
{
    return image.constScanLine(y)[x * 4 + c];
}

} // namespace

TEST(MaskCompositor, HalfCoverageBlendsHalfWay)
{
    const int n = 24;
    const QImage mask = edgeMask(n);
    const QImage red = TestImages::filled(n, n, QColor(255, 0, 0));
    // Expected red and alpha at coverage 128 and 255. Copying red at 128 gives 255 * 128 / 255 =
    // 128 over opaque blue, with alpha still 255; clearing at 128 leaves alpha at 255 - 128 = 127.
    struct Case { MaskCompositor::Op op; int r128, a128, r255, a255; };
    // Destination: opaque blue (0, 0, 255, 255) everywhere.
    const Case cases[] = {
        {MaskCompositor::Op::copy, 128, 255, 255, 255},
        {MaskCompositor::Op::clear, 0, 127, 0, 0},
        {MaskCompositor::Op::destinationOut, 0, 127, 0, 0},
        {MaskCompositor::Op::sourceOver, 128, 255, 255, 255},
    };
    for (const Case &c : cases) {
        QImage dst = TestImages::filled(n, n, QColor(0, 0, 255));
        ASSERT_TRUE(MaskCompositor::composite(dst, red, mask, c.op));
        EXPECT_EQ(channel(dst, 0, 5, 0), c.r128) << int(c.op);
        EXPECT_EQ(channel(dst, 0, 5, 3), c.a128) << int(c.op);
        EXPECT_EQ(channel(dst, 1, 5, 0), c.r255) << int(c.op);
        EXPECT_EQ(channel(dst, 1, 5, 3), c.a255) << int(c.op);
        // Outside the mask nothing changes.
        EXPECT_EQ(channel(dst, n - 1, 0, 2), 255) << int(c.op);
        // Somewhere on the disc's antialiased rim the result lies strictly between.
        bool partial = false;
        for (int y = 0; y < n; ++y)
            for (int x = 2; x < n; ++x) {
                const int m = mask.constScanLine(y)[x];
                // Blue that remains is about 255 - m, so m from 61 to 194 leaves 194 down to 61,
                // well within the bounds below.
                if (m > 60 && m < 195) {
                    const int b = channel(dst, x, y, 2);
                    partial = partial || (b > 30 && b < 225);
                }
            }
        EXPECT_TRUE(partial) << int(c.op);
    }
}

TEST(MaskCompositor, TwoMasksMultiply)
{
    const int n = 4;
    QImage mask(n, n, QImage::Format_Grayscale8);
    mask.fill(255);
    QImage second(n, n, QImage::Format_Grayscale8);
    second.fill(128);
    QImage dst = TestImages::filled(n, n, QColor(0, 0, 255));
    // The coverages combine to 255 * 128 / 255 = 128, so 127 remains, in blue as well as alpha
    // because the stored colour is scaled with alpha.
    ASSERT_TRUE(MaskCompositor::clear(dst, mask, &second));
    EXPECT_EQ(channel(dst, 1, 1, 3), 127);
    EXPECT_EQ(channel(dst, 1, 1, 2), 127);
}

TEST(MaskCompositor, RefusesMismatchedInput)
{
    QImage dst = TestImages::filled(4, 4, Qt::blue);
    // One pixel wider than the destination, which is enough to be refused.
    QImage mask(5, 4, QImage::Format_Grayscale8);
    mask.fill(255);
    EXPECT_FALSE(MaskCompositor::clear(dst, mask));
    QImage rgbMask(4, 4, QImage::Format_RGB32);
    EXPECT_FALSE(MaskCompositor::clear(dst, rgbMask));
    // A refused call must leave the destination as it was.
    EXPECT_EQ(TestImages::pixel(dst, 0, 0), QColor(Qt::blue));
}

TEST(MaskCompositor, LargeAreaMatchesRowByRow)
{
    // Above the threading threshold the result must equal the single-row computation.
    const int w = 600, h = 300;
    QImage mask(w, h, QImage::Format_Grayscale8);
    // As 7 is odd, any 256 neighbouring pixels in a row take on all 256 coverages; (40, 0) gets
    // 280 % 256 = 24.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
    const QImage src = TestImages::filled(w, h, QColor(200, 100, 50, 180));
    QImage big = TestImages::filled(w, h, QColor(10, 20, 30));
    ASSERT_TRUE(MaskCompositor::composite(big, src, mask, MaskCompositor::Op::sourceOver));
    QImage strip = TestImages::filled(w, h, QColor(10, 20, 30));
    // Each call is limited to a rectangle one row high, so together they cover the image exactly
    // once.
    for (int y = 0; y < h; ++y)
        ASSERT_TRUE(MaskCompositor::composite(strip, src, mask, MaskCompositor::Op::sourceOver,
                                              nullptr, QRect(0, y, w, 1)));
    EXPECT_TRUE(TestImages::imagesNear(big, strip));
}
