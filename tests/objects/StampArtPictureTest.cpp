/*
 * Checks how a picture becomes stamp art: the stored bytes are decoded again and compared with the
 * source in size and pixels, and a null image gives no art.
 */
#include "objects/StampArt.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

namespace {

// The buffer is left closed because QImageReader opens its device itself. Bytes it cannot decode
// give a null image, whose size then fails the comparison.
QImage decodedPng(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

} // namespace

TEST(StampArt, FromPictureStoresASmallPng)
{
    // The longer side is held to 1024, but the aspect comes from the original size: 100 / 3000 is
    // 0.03333, while the stored 34 / 1024 would give 0.03320.
    struct Case { QSize size; QSize stored; double aspect; };
    const Case cases[] = {
        {{2048, 1024}, {1024, 512}, 2},
        {{300, 200}, {300, 200}, 1.5},
        {{1024, 1024}, {1024, 1024}, 1},
        {{100, 3000}, {34, 1024}, 100.0 / 3000},  // 100 × 0.3413 truncates to 34
        {{5000, 1}, {1024, 1}, 5000},             // never under one pixel
        {{1122, 561}, {1024, 512}, 2},            // 1122 × (1024 / 1122) is 1023.99…
    };
    for (const Case &c : cases) {
        const QImage picture = TestImages::asymmetric(c.size.width(), c.size.height());
        const std::optional<StampArt> art = StampArt::fromPicture(picture);
        ASSERT_TRUE(art.has_value());
        EXPECT_FALSE(art->outline.has_value());
        ASSERT_TRUE(art->picture.has_value());
        EXPECT_TRUE(art->picture->startsWith("\x89PNG\r\n\x1a\n"));
        EXPECT_DOUBLE_EQ(art->aspect, c.aspect);
        const QImage stored = decodedPng(*art->picture);
        EXPECT_EQ(stored.size(), c.stored);
    }
    // Stored unchanged in size, the pixels come back as they were.
    const QImage small = TestImages::asymmetric(300, 200);
    EXPECT_TRUE(TestImages::imagesNear(decodedPng(*StampArt::fromPicture(small)->picture), small, 0));
    EXPECT_FALSE(StampArt::fromPicture(QImage()).has_value());
}
