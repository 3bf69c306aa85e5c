/*
 * Renders the painted pieces, checkerboard, thumbnail and cards, and checks single pixels against
 * positions worked out by hand. Free paint functions are drawn into a transparent image by
 * paintedAt(), widgets go through WidgetGrab, and at() reads either by logical point. Most cases
 * run at 1x and 2x with the same points, so an edge that lands on the wrong device pixel shows up.
 * Transparent surroundings make stray paint visible as alpha.
 */
#include "panels/smallviews/CardLook.h"
#include "panels/smallviews/Checkerboard.h"
#include "panels/smallviews/SelectableCard.h"
#include "panels/smallviews/Thumbnail.h"

#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QColor grey(217, 217, 217);

// A logical point's pixel in an image of any device ratio.
QColor at(const QImage &image, double x, double y)
{
    const double ratio = image.devicePixelRatio();
    return TestImages::pixel(image, int(x * ratio), int(y * ratio));
}

// Paints into a transparent image of `size` points at `ratio`.
QImage paintedAt(QSize size, double ratio, const std::function<void(QPainter &)> &paint)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

bool isPattern(QColor colour)
{
    // QColor's comparison includes alpha, so a clear or half-covered pixel does not pass as
    // pattern.
    return colour == QColor(Qt::white) || colour == grey;
}

TEST(Checkerboard, TwelveBySevenHasGreyCellsAtTheirCornersCutAtTheBounds)
{
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        Checkerboard board;
        board.resize(12, 7);
        const QImage image = WidgetGrab::render(board, ratio);
        ASSERT_EQ(image.size(), QSize(12, 7) * ratio);
        struct Cell {
            double x, y;
            QColor colour;
        };
        // Cells are 5 points wide and grey where column plus row is even: (10, 0) is column 2, row
        // 0, so grey, and (11.5, 6.5) is column 2, row 1, so white. The board of 12 by 7 leaves 2
        // points for the last column and row, and the .5 values reach the final device pixels
        // before an edge at 2x.
        const Cell cells[] = {
            {0, 0, grey},  {10, 0, grey},          {5, 5, grey},         {5, 0, Qt::white},
            {0, 5, Qt::white}, {11.5, 4.5, grey},  {11.5, 6.5, Qt::white}, {4.5, 4.5, grey},
        };
        for (const Cell &c : cells)
            EXPECT_EQ(at(image, c.x, c.y), c.colour) << c.x << "," << c.y;
    }
}

TEST(Checkerboard, AnEmptyRectDrawsNothing)
{
    // One rectangle has no width and the other no height; the first pixel must keep all four
    // channels at zero.
    for (const QRectF rect : {QRectF(0, 0, 0, 7), QRectF(0, 0, 7, 0)}) {
        const QImage image = paintedAt(QSize(8, 8), 1, [&](QPainter &p) { paintCheckerboard(p, rect); });
        EXPECT_EQ(image.pixel(0, 0), 0u);
    }
}

TEST(Thumbnail, AWidePictureIsLetterboxedOverThePatternAtEachRatio)
{
    // At 100 × 50 the picture fits a 40-point square at scale 0.4, so it is 40 × 20 and sits from
    // y = 10 to y = 30 with pattern above and below.
    const QImage red = TestImages::filled(100, 50, Qt::red);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = paintedAt(QSize(40, 40), ratio, [&](QPainter &p) { paintThumbnail(p, QRectF(0, 0, 40, 40), red); });
        // Half-point steps visit each device row at 2x, so a single blended row at the picture's
        // edge fails.
        for (double y = 10; y < 30; y += 0.5)
            EXPECT_EQ(at(image, 20, y), QColor(Qt::red)) << y;
        EXPECT_TRUE(isPattern(at(image, 20, 9.5)));
        EXPECT_TRUE(isPattern(at(image, 20, 30)));
        EXPECT_TRUE(isPattern(at(image, 20, 5)));
        EXPECT_TRUE(isPattern(at(image, 20, 35)));
    }
}

TEST(Thumbnail, WithoutAPictureItIsTheRoundedOutlinedPatternWithSmoothCorners)
{
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = paintedAt(QSize(40, 40), ratio, [](QPainter &p) { paintThumbnail(p, QRectF(0, 0, 40, 40), QImage()); });
        EXPECT_EQ(at(image, 0, 0).alpha(), 0);
        EXPECT_TRUE(isPattern(at(image, 20, 20)));
        // Along the corner's diagonal the coverage passes through values between none and full.
        bool partial = false;
        // A hard-edged clip would give nothing but 0 and 255 along this diagonal. The loop covers
        // the same 6 points at both ratios, which is 12 pixels at 2x.
        for (int d = 0; d < int(6 * ratio); ++d) {
            const int alpha = TestImages::pixel(image, d, d).alpha();
            partial = partial || (alpha > 0 && alpha < 255);
        }
        EXPECT_TRUE(partial);
        // The outline darkens the edge a little: black at 20 %, half a point wide.
        const QColor edge = at(image, 7.5, 0);
        const QColor inside = at(image, 7.5, 2);
        EXPECT_EQ(inside, QColor(Qt::white));
        EXPECT_LT(edge.red(), 250);
        EXPECT_GT(edge.red(), 180);
    }
}

TEST(Thumbnail, AChangedPictureShowsAndALargeReductionAveragesAreas)
{
    QImage picture = TestImages::filled(40, 40, Qt::red);
    const QRectF tile(0, 0, 40, 40);
    EXPECT_EQ(at(paintedAt(QSize(40, 40), 1, [&](QPainter &p) { paintThumbnail(p, tile, picture); }), 20, 20), QColor(Qt::red));
    picture.fill(Qt::blue);  // a new cache key: the kept tile of the red one must not show
    EXPECT_EQ(at(paintedAt(QSize(40, 40), 1, [&](QPainter &p) { paintThumbnail(p, tile, picture); }), 20, 20), QColor(Qt::blue));

    // The picture shrinks 8 to 1 at 1x and 4 to 1 at 2x. Picking single source pixels would return
    // one stripe's own value; averaging an area lands near the middle, 128.
    const QImage stripes = TestImages::stripes(320, 320, 1);
    for (const double ratio : {1.0, 2.0}) {
        const QImage image = paintedAt(QSize(40, 40), ratio, [&](QPainter &p) { paintThumbnail(p, tile, stripes); });
        for (const double x : {10.0, 20.0, 30.0})
            EXPECT_NEAR(at(image, x, 20).red(), 128, 12) << ratio << " " << x;
    }
}

TEST(Thumbnail, TheWidgetShowsItsPicture)
{
    Thumbnail thumbnail;
    thumbnail.resize(52, 38);
    // A square picture in 52 × 38 points becomes 38 × 38 and spans x = 7 to 45, so the centre is
    // green and x = 4 still shows the pattern.
    thumbnail.setImage(TestImages::filled(112, 112, Qt::green));
    EXPECT_EQ(at(WidgetGrab::render(thumbnail, 2), 26, 19), QColor(Qt::green));
    EXPECT_TRUE(isPattern(at(WidgetGrab::render(thumbnail, 2), 4, 19)));
}

struct CardCase {
    const char *name;
    bool selected;
    double radius;
};

TEST(Cards, SelectedAndPlainDifferInFillAndOutlineAndNothingLiesOutside)
{
    const CardCase cases[] = {{"plain 12", false, 12}, {"selected 12", true, 12},
                              {"plain 8", false, 8},   {"selected 8", true, 8}};
    for (const bool dark : {false, true}) {
        const QPalette palette = dark ? TestPalettes::dark() : TestPalettes::light();
        const QColor accent = Palette::accent.resolve(palette);
        for (const CardCase &c : cases) {
            for (const double ratio : {1.0, 2.0}) {
                SCOPED_TRACE(::testing::Message() << c.name << (dark ? " dark " : " light ") << ratio);
                // Leaves 4 clear points on each side of the image, where paint spilling over the
                // card's edge can be seen.
                const QRectF card(4, 4, 60, 40);
                const QImage image = paintedAt(QSize(68, 48), ratio, [&](QPainter &p) {
                    paintSelectableCard(p, card, c.selected, c.radius, palette);
                });
                const QColor fill = at(image, 34, 24);
                const QColor outline = at(image, 34, 4);
                if (c.selected) {
                    // 41 is 16 % of 255. At so low an alpha one premultiplied step is worth about
                    // 6 colour levels, so green may be off by about 3 after rounding.
                    EXPECT_NEAR(fill.alpha(), 41, 1);
                    EXPECT_NEAR(fill.green(), accent.green(), 3);
                    EXPECT_EQ(outline, accent);
                    // 1.5 points: at 2× the third device row is still the accent.
                    if (ratio == 2) {
                        EXPECT_EQ(TestImages::pixel(image, 68, 10), accent);
                    }
                } else {
                    EXPECT_EQ(fill, Palette::card.resolve(palette));
                    EXPECT_EQ(outline, Palette::border.resolve(palette));
                    if (ratio == 2) {
                        // The same device row that is still outline on a selected card is already
                        // fill here: the plain border ends within its first point.
                        EXPECT_EQ(TestImages::pixel(image, 68, 10), Palette::card.resolve(palette));
                    }
                }
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const bool outside = x < 4 * ratio || y < 4 * ratio || x >= 64 * ratio || y >= 44 * ratio;
                        if (outside) {
                            // ASSERT leaves the test at the first stray pixel, which avoids a
                            // failure message for each of thousands of pixels but also skips the
                            // remaining cases.
                            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
                        }
                    }
                }
                // The corner is cut by the radius.
                EXPECT_EQ(at(image, 4, 4).alpha(), 0);
            }
        }
    }
}

TEST(Cards, TheCardLookIsTheCardFillInsideABorderLine)
{
    for (const double ratio : {1.0, 2.0}) {
        const QImage image = paintedAt(QSize(68, 48), ratio, [&](QPainter &p) {
            paintCard(p, QRectF(4, 4, 60, 40), 18, TestPalettes::light());
        });
        EXPECT_EQ(at(image, 34, 24), QColor(0xFF, 0xFD, 0xF8));
        EXPECT_EQ(at(image, 34, 4), QColor(0xDD, 0xD6, 0xC8));
        // 3.5 reads the last device row above the card at either ratio, row 3 or row 7, and x = 64
        // in the next check is the first column past its right edge.
        EXPECT_EQ(at(image, 34, 3.5).alpha(), 0);
        EXPECT_EQ(at(image, 64, 24).alpha(), 0);
    }
}

TEST(Cards, TheContainerPaintsBehindItsChildrenAndRepaintsOnAPaletteSwitch)
{
    SelectableCard card(12);
    card.resize(60, 40);
    auto *child = new QWidget(&card);
    child->setGeometry(20, 10, 20, 20);
    // A plain QWidget does not fill its own background by default, so without this the card would
    // show through and the child's place in the stacking could not be tested.
    child->setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    child->setPalette(red);
    {
        TestPalettes::ScopedAppPalette light(TestPalettes::light());
        const QImage image = WidgetGrab::render(card, 1);
        EXPECT_EQ(at(image, 30, 20), QColor(Qt::red));
        // The child covers x = 20 to 40, so x = 10 reads the card itself. The dark block reads the
        // same point again with no call to the card in between.
        EXPECT_EQ(at(image, 10, 20), QColor(0xFF, 0xFD, 0xF8));
    }
    {
        TestPalettes::ScopedAppPalette dark(TestPalettes::dark());
        EXPECT_EQ(at(WidgetGrab::render(card, 1), 10, 20), QColor(0x2D, 0x33, 0x3D));
        card.setSelected(true);
        // The card fills its widget from edge to edge, so its outline is on row 0.
        EXPECT_EQ(at(WidgetGrab::render(card, 1), 30, 0), QColor(0x27, 0xC4, 0xBC));
    }
}

} // namespace
