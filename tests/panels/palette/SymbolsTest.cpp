/*
 * Paints symbols into small transparent images and reads single pixels back to learn where the ink
 * is. Points are given in the 24 × 24 box the symbols are designed in, and the helpers turn them
 * into pixels of a 48 × 48 image. The table test covers shape, the ones after it the fallback for
 * unknown names, the painter's state and the icon's colours.
 */
#include "panels/palette/Symbols.h"

#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QIcon>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The symbol painted into a 48 × 48 image (2 pixels per box unit), black on transparency.
QImage painted(const QString &name)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, name, QRectF(0, 0, 48, 48), Qt::black);
    return image;
}

// Coverage at a point of the 24 × 24 box.
int coverage(const QImage &image, QPointF box)
{
    // The factor 2 is the size of the image painted() makes, so the two must change together. The
    // cast picks the pixel that holds the point: (12, 2.3) reads pixel (24, 4).
    return TestImages::pixel(image, int(box.x() * 2), int(box.y() * 2)).alpha();
}

struct SymbolCase {
    const char *name;
    QPointF inked;  // a point the drawing must cover
    QPointF empty;  // a point inside its outline that must stay clear
};

// Each symbol these panels use, with a point of ink and a hole: a fill rule gone wrong shows
// as a missing part or a filled hole.
const SymbolCase symbolCases[] = {
    {"pin", {12, 2.3}, {12, 8}},
    {"pin.fill", {12, 8}, {8, 19}},
    {"photo.on.rectangle.angled", {6.6, 12.3}, {12, 11}},
    {"arrow.down.right.and.arrow.up.left", {7, 7}, {12, 12}},
    // The status strip and the Info tab.
    {"minus", {12, 12}, {12, 8}},
    {"chevron.left", {8.5, 12}, {14, 12}},
    {"chevron.right", {15.5, 12}, {10, 12}},
    {"rectangle.dashed", {4.5, 5.5}, {12, 12}},
    {"scope", {12, 2.5}, {12, 8.5}},
    {"arrow.up.left.and.down.right.magnifyingglass", {20, 20}, {10, 15.5}},
    {"eye", {12, 12}, {7, 12}},
    {"square.and.arrow.up", {12, 10}, {8, 16}},
    {"menubar.rectangle", {12, 6.5}, {12, 15}},
    {"arrow.up.left.and.arrow.down.right", {6, 6}, {12, 12}},
    {"sidebar.left", {9, 12}, {15, 12}},
    {"sidebar.right", {15, 12}, {9, 12}},
    // The side panel's tabs.
    {"eye.slash", {12, 12}, {7, 12}},
    {"plus.square.on.square", {14.25, 14.25}, {10, 18}},
    {"arrow.up", {12, 12}, {7, 17}},
    {"arrow.down", {12, 12}, {7, 7}},
    {"trash", {12, 6.6}, {12, 14}},
    {"play.fill", {11, 12}, {3, 12}},
    {"stop.fill", {12, 12}, {3, 3}},
    {"square.stack.3d.down.right", {14.5, 14.5}, {7, 12}},
    // The video stage and its controls.
    {"backward.fill", {17, 12}, {12, 4}},
    {"forward.fill", {7, 12}, {12, 4}},
    {"pause.fill", {8, 12}, {12, 12}},
    {"play.circle.fill", {12, 12}, {2, 2}},
    {"play.circle.fill.triangle", {12, 12}, {12, 4}},
    {"speaker.slash.fill", {8, 12}, {17.5, 9}},
    {"speaker.wave.2.fill", {8, 12}, {13.5, 12}},
    {"square.and.pencil", {3.5, 14}, {7, 17}},
    {"exclamationmark.triangle", {6, 18}, {12, 11}},
    // The quick preview.
    {"questionmark.square.dashed", {12, 16.9}, {7, 14}},
    {"xmark", {12, 12}, {12, 6}},
    // The Photos Library window.
    {"photo.on.rectangle", {2.5, 14}, {10, 10}},
    {"heart", {2.5, 8.6}, {12, 12}},
    {"heart.fill", {12, 12}, {12, 2}},
    {"clock", {12, 3}, {8, 15}},
    {"camera.viewfinder", {3, 5}, {12, 11.2}},
    {"person.crop.square", {12, 9.6}, {5, 5}},
    {"pano", {12, 7.5}, {6, 12}},
    {"livephoto", {12, 12}, {12, 8.2}},
    {"camera.aperture", {12, 2.6}, {12, 12}},
    {"video", {2.5, 12}, {9, 12}},
    {"video.fill", {9, 12}, {19, 4}},
    {"rectangle.stack", {12, 21}, {12, 15}},
    {"square.grid.3x3", {12, 12}, {8.4, 8.4}},
};

TEST(Symbols, EachDrawingResolvesInsideItsBoxWithItsInkAndItsHoles)
{
    for (const SymbolCase &c : symbolCases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(hasSymbol(name));
        const QRectF bounds = symbolPath(name).boundingRect();
        // isEmpty() is also true for zero width or height, so a bare line without thickness fails
        // here; a symbol such as "minus" needs a path with area. Touching the edge of the box
        // still counts as inside.
        EXPECT_FALSE(bounds.isEmpty());
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds)) << bounds.x() << "," << bounds.y() << " "
                                                           << bounds.width() << "x" << bounds.height();
        const QImage image = painted(name);
        // Full and zero coverage are matched exactly, so a point in the table must fall in a
        // pixel, half a box unit wide, that no edge of the drawing crosses. An antialiased edge
        // would give a value in between.
        EXPECT_EQ(coverage(image, c.inked), 255);
        EXPECT_EQ(coverage(image, c.empty), 0);
    }
}

TEST(Symbols, PinAndFilledPinDifferOnlyInsideTheHead)
{
    const QImage open = painted(QStringLiteral("pin"));
    const QImage filled = painted(QStringLiteral("pin.fill"));
    // The same point in the head is clear in one and solid in the other, while the needle below is
    // inked in both.
    EXPECT_EQ(coverage(open, {12, 8}), 0);
    EXPECT_EQ(coverage(filled, {12, 8}), 255);
    EXPECT_EQ(coverage(open, {12, 18}), 255);  // the needle
    EXPECT_EQ(coverage(filled, {12, 18}), 255);
}

TEST(Symbols, AnUnknownNamePaintsAHollowSquare)
{
    const QString name = QStringLiteral("no.such.symbol");
    EXPECT_FALSE(hasSymbol(name));
    const QImage image = painted(name);
    EXPECT_EQ(coverage(image, {12, 12}), 0);
    // Pixel 9 across, which spans 4.5 to 5 box units, lies on the square's left side; the next
    // point reads row 38, 19 to 19.5, on its bottom side. The centre and the area outside stay
    // clear.
    EXPECT_EQ(coverage(image, {4.6, 12}), 255);
    EXPECT_EQ(coverage(image, {12, 19.4}), 255);
    EXPECT_EQ(coverage(image, {1, 1}), 0);
}

TEST(Symbols, PaintingTintsWithTheGivenColourAndKeepsThePainter)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A value other than the default 1, so that a reset to full opacity inside paintSymbol() would
    // be noticed. It also has to reach the ink: half of 255 is about 128.
    painter.setOpacity(0.5);
    const QTransform before = painter.transform();
    paintSymbol(painter, QStringLiteral("pin.fill"), QRectF(0, 0, 24, 24), QColor(0x0B, 0x8F, 0x89));
    EXPECT_EQ(painter.transform(), before);
    EXPECT_EQ(painter.opacity(), 0.5);
    painter.end();
    const QColor ink = TestImages::pixel(image, 12, 8);
    EXPECT_NEAR(ink.alpha(), 128, 1);
    // Channels are stored premultiplied: green 143 at alpha 128 is kept as about 72. One stored
    // step is worth about 2 after scaling back, which the tolerance allows for.
    EXPECT_NEAR(ink.green(), 0x8F, 2);
}

TEST(Symbols, AnIconDrawsAtTheDeviceRatioInEachModesTextColourOfTheCurrentPalette)
{
    // Made once, before the application palette is set, so the colour has to be looked up when a
    // pixmap is asked for. A pixmap kept from the light round must not come back in the dark one.
    const QIcon icon = symbolIcon(QStringLiteral("pin.fill"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = dark ? TestPalettes::dark() : TestPalettes::light();
        TestPalettes::ScopedAppPalette scoped(palette);
        for (const double ratio : {1.0, 2.0}) {
            const QPixmap normal = icon.pixmap(QSize(24, 24), ratio, QIcon::Normal);
            // The size asked for is in points and the pixmap is in device pixels, so ratio 2 gives
            // 48 × 48 and the sample point (12, 8) moves to (24, 16).
            EXPECT_EQ(normal.size(), QSize(24, 24) * ratio);
            EXPECT_EQ(normal.devicePixelRatio(), ratio);
            const QColor ink = TestImages::pixel(normal.toImage(), int(12 * ratio), int(8 * ratio));
            EXPECT_EQ(ink.rgb(), palette.color(QPalette::Active, QPalette::WindowText).rgb());
            const QPixmap disabled = icon.pixmap(QSize(24, 24), ratio, QIcon::Disabled);
            const QColor faded = TestImages::pixel(disabled.toImage(), int(12 * ratio), int(8 * ratio));
            // Colour channels alone are compared, as rgb() leaves out any alpha of the disabled
            // text.
            EXPECT_EQ(faded.rgb(), palette.color(QPalette::Disabled, QPalette::WindowText).rgb());
        }
    }
}

} // namespace
