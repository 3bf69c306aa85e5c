#include "model/BlurOnDemand.h"
#include "platform/filters/GaussianBlur.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstring>
#include <vector>

namespace {

// Premultiplied pixels of every kind: noise in colour and alpha, so a pixel taken from the
// wrong neighbours or left unmade shows.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const int a = int(rng.bounded(256));
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(rng.bounded(a + 1));
            p[3] = uchar(a);
        }
    }
    return image;
}

// The rows of `rect` (region coordinates) of two region-sized pictures are the same bytes.
bool sameWithin(const QImage &a, const QImage &b, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        if (std::memcmp(a.constScanLine(y) + rect.left() * 4, b.constScanLine(y) + rect.left() * 4,
                        std::size_t(rect.width()) * 4) != 0)
            return false;
    return true;
}

} // namespace

// What is asked for, in turn or overlapping, reads back as the one-go blur of the whole region,
// whatever the tiles it cuts, at the picture's edges and with the region inside the picture.
TEST(BlurOnDemand, WhatIsAskedForIsTheWholeBlursPixels)
{
    const QImage picture = noise(333, 211);
    struct Case {
        double sigma;
        QRect region;
        std::vector<QRect> asks;
    };
    const QRect whole = picture.rect();
    const QRect inside(37, 21, 250, 170);
    const Case cases[] = {
        {4, whole, {QRect(0, 0, 10, 10)}},                                           // a corner
        {4, whole, {QRect(60, 60, 10, 10), QRect(50, 50, 100, 90)}},                 // around one made before
        {4, whole, {QRect(300, 180, 200, 200)}},                                     // past the far edges
        {0.6, whole, {QRect(120, 7, 70, 3), QRect(0, 0, 333, 211)}},                 // narrow, then all
        {5.9, inside, {QRect(0, 0, 64, 64), QRect(63, 63, 2, 2), QRect(200, 100, 60, 80)}},
        {8, whole, {QRect(100, 100, 5, 5)}},                                         // the recursive filter
        {20, inside, {QRect(10, 10, 5, 5), QRect(200, 150, 40, 40)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << ", region " << c.region.x() << "," << c.region.y());
        const QImage expected = Filters::GaussianBlur{c.sigma}.apply(picture, c.region);
        ASSERT_EQ(expected.size(), c.region.size());
        BlurOnDemand maker(picture, c.region, c.sigma);
        QImage target = maker.canvas();
        ASSERT_EQ(target.size(), c.region.size());
        std::vector<QRect> made;
        for (const QRect &ask : c.asks) {
            maker.fill(target, ask);
            made.push_back(ask.intersected(QRect(QPoint(0, 0), c.region.size())));
            for (const QRect &r : made)
                EXPECT_TRUE(sameWithin(target, expected, r)) << r.x() << "," << r.y() << " " << r.width() << "×"
                                                              << r.height();
        }
    }
}

// Once let go of the picture, the maker writes nothing more.
TEST(BlurOnDemand, AfterTheReleaseNothingIsWritten)
{
    const QImage picture = noise(100, 80);
    BlurOnDemand maker(picture, picture.rect(), 3);
    QImage target = maker.canvas();
    target.fill(Qt::transparent);
    const QImage before = target.copy();
    maker.release();
    maker.fill(target, target.rect());
    EXPECT_EQ(target, before);
}
