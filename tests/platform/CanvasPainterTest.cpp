/*
 * Pins down how canvas coordinates, whose y runs up, land on images, whose rows run down. Drawing
 * is checked pixel by pixel or against a picture made with a plain QPainter, and the conversions
 * are checked with numbers.
 */
#include "platform/CanvasPainter.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

TEST(CanvasPainter, CanvasYRunsUp)
{
    QImage image = TestImages::filled(10, 10, Qt::transparent);
    {
        // The inner scope ends painting before the pixels are read.
        CanvasPainter cp(&image);
        cp.painter().fillRect(QRectF(0, 0, 3, 2), Qt::red);  // bottom-left in canvas terms
    }
    // Canvas y from 0 to 2 covers the two lowest rows of ten, 9 and 8; row 7 stays clear.
    EXPECT_EQ(TestImages::pixel(image, 0, 9), QColor(Qt::red));
    EXPECT_EQ(TestImages::pixel(image, 2, 8), QColor(Qt::red));
    EXPECT_EQ(TestImages::pixel(image, 0, 7).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(image, 0, 0).alpha(), 0);
}

TEST(CanvasPainter, TextAndPicturesComeOutUpright)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    auto drawF = [&](QPainter &p, const QRectF &r) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("F"));
    };
    QImage reference = TestImages::filled(60, 60, Qt::white);
    {
        QPainter p(&reference);
        drawF(p, QRectF(10, 5, 40, 50));
    }
    QImage flipped = TestImages::filled(60, 60, Qt::white);
    {
        CanvasPainter cp(&flipped);
        // The same rectangle in canvas coordinates: y-down top 5 is y-up bottom 60 − 55 = 5.
        cp.drawUpright(QRectF(10, 5, 40, 50), drawF);
    }
    EXPECT_TRUE(TestImages::imagesNear(flipped, reference, 8));

    const QImage picture = TestImages::asymmetric(8, 6);
    QImage placed = TestImages::filled(8, 6, Qt::transparent);
    {
        CanvasPainter cp(&placed);
        cp.drawImageUpright(QRectF(0, 0, 8, 6), picture);
    }
    EXPECT_TRUE(TestImages::imagesNear(placed, picture));
}

TEST(CanvasGeometry, RectFlip)
{
    // The flipped top is height minus y minus the rectangle's height: 10 - 2 - 4 = 4, and back 10
    // - 4 - 4 = 2. A point has no height: 10 - 3 = 7.
    EXPECT_EQ(CanvasGeometry::imageRectFromCanvas(QRectF(1, 2, 3, 4), 10), QRectF(1, 4, 3, 4));
    EXPECT_EQ(CanvasGeometry::canvasRectFromImage(QRectF(1, 4, 3, 4), 10), QRectF(1, 2, 3, 4));
    EXPECT_EQ(CanvasGeometry::imagePointFromCanvas(QPointF(2, 3), 10), QPointF(2, 7));
}
