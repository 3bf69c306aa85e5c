// A cleared bitmap is transparent in every pixel, however its rows fall into the bands it is
// cleared in (a height not a multiple of four, one too short to give every band a row), and
// the memory it is made in was dirty before (a freed bitmap's pages handed out again).
#include "model/Thumbnails.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

namespace {

bool everyByteZero(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        if (!std::all_of(row, row + qsizetype(image.width()) * 4, [](uchar b) { return b == 0; }))
            return false;
    }
    return true;
}

TEST(ClearedBitmap, EveryPixelIsTransparentWhateverItsSize)
{
    const struct {
        const char *name;
        int width, height;
    } cases[] = {
        {"one pixel", 1, 1},
        {"small", 37, 11},
        {"large, rows a multiple of four", 4096, 1024},
        {"large, rows not a multiple of four", 3001, 1999},
        {"large, fewer rows than bands", 2'500'000, 2},
        {"24 MP", 6000, 4000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Leaves dirty memory behind for the next allocation of the same size to find.
            QImage dirty(c.width, c.height, QImage::Format_RGBA8888_Premultiplied);
            dirty.fill(QColor(200, 10, 10, 255));
        }
        const QImage cleared = Thumbnails::clearedBitmap(c.width, c.height);
        ASSERT_EQ(cleared.size(), QSize(c.width, c.height));
        EXPECT_EQ(cleared.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_TRUE(everyByteZero(cleared));
    }
}

} // namespace
