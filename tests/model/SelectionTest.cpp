/*
 * Checks how selections are built from paths and masks, how they are combined and inverted, and
 * how the magic wand makes a mask from a picture. Masks hold one coverage byte per pixel with
 * memory row 0 at the top, while bounds, outlines and wand seeds use canvas coordinates with y
 * pointing up. A byte of 128 or more counts as inside, and this decides the bounds and whether
 * there is a selection at all. Operations that leave nothing inside return an empty optional, so
 * results are asserted before being dereferenced.
 */
#include "model/Selection.h"

#include <gtest/gtest.h>

#include <QPainterPath>

namespace {

// Each entry is column, memory row and coverage; pixels not listed stay 0.
QImage maskOf(int w, int h, std::initializer_list<std::tuple<int, int, int>> pixels)
{
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    for (auto [x, r, v] : pixels)
        mask.scanLine(r)[x] = uchar(v);
    return mask;
}

QImage filledMask(int w, int h, int value)
{
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(uint(value));
    return mask;
}

int byteAt(const QImage &mask, int x, int r) { return mask.constScanLine(r)[x]; }

// The defaulted comparison lets whole vectors be compared and single segments be searched for with
// std::find.
struct Segment {
    QPointF from, to;
    bool operator==(const Segment &) const = default;
};

// Picks up a line only when it directly follows a move, which suits traced outlines made of
// separate two-point pieces. A closed polygon would yield just its first side. The i + 1 bound
// also covers an empty path.
std::vector<Segment> segments(const QPainterPath &path)
{
    std::vector<Segment> out;
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const auto a = path.elementAt(i), b = path.elementAt(i + 1);
        if (a.isMoveTo() && b.isLineTo())
            out.push_back({QPointF(a.x, a.y), QPointF(b.x, b.y)});
    }
    return out;
}

QPainterPath rectPath(QRectF r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

} // namespace

TEST(Selection, FromPathCoversCanvasAndClipsBounds)
{
    const auto all = Selection::fromPath(rectPath(QRectF(0, 0, 20, 10)), false, 20, 10);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->bounds, QRectF(0, 0, 20, 10));
    // The outline is the path as it was given, even where it reaches beyond the canvas; only mask
    // and bounds are clipped.
    EXPECT_EQ(all->outline, rectPath(QRectF(0, 0, 20, 10)));
    for (int r = 0; r < 10; ++r)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(byteAt(all->mask, x, r), 255);

    EXPECT_FALSE(Selection::fromPath(rectPath(QRectF(30, 0, 5, 5)), false, 20, 10));
    // The path starts exactly at the canvas's right edge, x = 20, and shares no pixel with it, so
    // touching is not enough.
    EXPECT_FALSE(Selection::fromPath(rectPath(QRectF(20, 0, 5, 5)), false, 20, 10));
    EXPECT_FALSE(Selection::fromPath(QPainterPath(), false, 20, 10));

    const QPainterPath partly = rectPath(QRectF(-5, 2.5, 10, 3));
    const auto clipped = Selection::fromPath(partly, false, 20, 10);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->outline, partly);
    // The bounds come out in whole pixels: y 2.5..5.5 widens to 2..6, height 4, and x -5..5 is
    // clipped to 0..5. Rows 4 and 7 of the mask are left unchecked, as their centres lie exactly
    // on the path's edges.
    EXPECT_EQ(clipped->bounds, QRectF(0, 2, 5, 4));
    // y-up: canvas rows 3..4 (y from 3 to 5 covered by pixel centres 3.5, 4.5) are memory rows 5..6.
    EXPECT_EQ(byteAt(clipped->mask, 0, 5), 255);
    EXPECT_EQ(byteAt(clipped->mask, 0, 6), 255);
    EXPECT_EQ(byteAt(clipped->mask, 0, 3), 0);
    EXPECT_EQ(byteAt(clipped->mask, 5, 5), 0);
}

TEST(Selection, EllipseMarqueeIsAntialiased)
{
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(2, 2, 30, 20));
    const auto sel = Selection::fromPath(ellipse, true, 40, 30);
    ASSERT_TRUE(sel);
    int partial = 0;
    for (int r = 0; r < 30; ++r)
        for (int x = 0; x < 40; ++x) {
            const int v = byteAt(sel->mask, x, r);
            partial += v > 0 && v < 255;
        }
    // Partial coverage along the rim is the point here; the lower bound avoids depending on the
    // exact rasterization.
    EXPECT_GT(partial, 10);
    EXPECT_EQ(sel->bounds, QRectF(2, 2, 30, 20));
}

TEST(Selection, TracingEmitsMaximalSegments)
{
    const int w = 4, h = 3;
    const auto single = Selection::fromMask(maskOf(w, h, {{0, 0, 255}}));
    ASSERT_TRUE(single);
    // Memory row 0 is the top of the canvas, so in a mask 3 rows high it spans y 2 to 3 and the
    // bounds start at y = 2.
    EXPECT_EQ(single->bounds, QRectF(0, h - 1, 1, 1));
    const std::vector<Segment> expected = {
        {{0, 3}, {1, 3}}, {{0, 2}, {1, 2}},  // row boundaries, top to bottom
        {{0, 3}, {0, 2}}, {{1, 3}, {1, 2}},  // column boundaries
    };
    EXPECT_EQ(segments(single->outline), expected);

    // Corner-touching pixels: the shared row boundary is one two-unit segment.
    const auto corner = Selection::fromMask(maskOf(w, h, {{0, 0, 255}, {1, 1, 200}}));
    ASSERT_TRUE(corner);
    const auto segs = segments(corner->outline);
    // The line y = 2 is the lower edge of pixel (0, 0) over x 0..1 and the upper edge of pixel (1,
    // 1) over x 1..2. Tracing has to join the two although the inside lies on opposite sides.
    EXPECT_NE(std::find(segs.begin(), segs.end(), Segment{{0, 2}, {2, 2}}), segs.end());
    EXPECT_EQ(corner->bounds, QRectF(0, 1, 2, 2));

    // 127 is the largest value that still counts as outside, so a mask without any higher value
    // gives no selection.
    EXPECT_FALSE(Selection::fromMask(maskOf(w, h, {{0, 0, 127}, {2, 1, 64}})));
    // A mask value of 128 is inside.
    EXPECT_TRUE(Selection::fromMask(maskOf(w, h, {{3, 2, 128}})));
}

TEST(Selection, CombiningPartialMasks)
{
    const Selection a{maskOf(3, 1, {{0, 0, 255}, {1, 0, 200}, {2, 0, 40}}), {}, QRectF(0, 0, 2, 1)};
    const Selection b{maskOf(3, 1, {{0, 0, 128}, {1, 0, 100}, {2, 0, 220}}), {}, QRectF(0, 0, 3, 1)};

    // Adding keeps the larger coverage per pixel and intersecting the smaller, so overlapping soft
    // edges do not pile up: 200 with 100 gives 200 when added, not 255.
    const auto added = Selection::combined(a, b, SelectionMode::add);
    ASSERT_TRUE(added);
    EXPECT_EQ(byteAt(added->mask, 0, 0), 255);
    EXPECT_EQ(byteAt(added->mask, 1, 0), 200);
    EXPECT_EQ(byteAt(added->mask, 2, 0), 220);

    const auto both = Selection::combined(a, b, SelectionMode::intersect);
    ASSERT_TRUE(both);
    EXPECT_EQ(byteAt(both->mask, 0, 0), 128);
    EXPECT_EQ(byteAt(both->mask, 1, 0), 100);
    EXPECT_EQ(byteAt(both->mask, 2, 0), 40);
    // Only column 0, at 128, is still inside. Columns 1 and 2 keep their 100 and 40 in the mask
    // but no longer widen the bounds.
    EXPECT_EQ(both->bounds, QRectF(0, 0, 1, 1));

    // 255 under 128 keeps 127: outside. Column 1 (200 under 100) keeps 122; a third pixel stays.
    const Selection c{maskOf(3, 1, {{0, 0, 255}, {1, 0, 255}, {2, 0, 255}}), {}, QRectF(0, 0, 3, 1)};
    const Selection d{maskOf(3, 1, {{0, 0, 128}, {1, 0, 0}, {2, 0, 255}}), {}, QRectF(0, 0, 3, 1)};
    const auto cut = Selection::combined(c, d, SelectionMode::subtract);
    ASSERT_TRUE(cut);
    EXPECT_EQ(byteAt(cut->mask, 0, 0), 127);
    EXPECT_EQ(byteAt(cut->mask, 1, 0), 255);
    EXPECT_EQ(byteAt(cut->mask, 2, 0), 0);
    EXPECT_EQ(cut->bounds, QRectF(1, 0, 1, 1));

    // Subtracting a fully covered selection from itself leaves zeros, and the disjoint pair below
    // has no common pixel; both give no selection.
    EXPECT_FALSE(Selection::combined(c, c, SelectionMode::subtract));
    const Selection left{maskOf(3, 1, {{0, 0, 255}}), {}, QRectF(0, 0, 1, 1)};
    const Selection right{maskOf(3, 1, {{2, 0, 255}}), {}, QRectF(2, 0, 1, 1)};
    EXPECT_FALSE(Selection::combined(left, right, SelectionMode::intersect));
}

TEST(Selection, CombiningWithoutCurrentSelection)
{
    const auto fresh = Selection::fromPath(rectPath(QRectF(1, 1, 2, 2)), false, 5, 5);
    ASSERT_TRUE(fresh);
    // With nothing selected, adding or replacing hands back the new selection unchanged, path
    // outline included. Subtracting and intersecting have nothing to work on and give no
    // selection.
    EXPECT_EQ(Selection::combined(std::nullopt, *fresh, SelectionMode::add), fresh);
    EXPECT_EQ(Selection::combined(std::nullopt, *fresh, SelectionMode::replace), fresh);
    EXPECT_FALSE(Selection::combined(std::nullopt, *fresh, SelectionMode::subtract));
    EXPECT_FALSE(Selection::combined(std::nullopt, *fresh, SelectionMode::intersect));
    // Adding onto an existing selection gives a traced outline, not the path.
    const auto other = Selection::fromPath(rectPath(QRectF(0, 0, 1, 1)), false, 5, 5);
    const auto sum = Selection::combined(other, *fresh, SelectionMode::add);
    ASSERT_TRUE(sum);
    EXPECT_NE(sum->outline, fresh->outline);
    // The pixel 0..1 and the square 1..3 touch only at a corner, and the bounds span both.
    EXPECT_EQ(sum->bounds, QRectF(0, 0, 3, 3));
}

TEST(Selection, Inverting)
{
    const Selection full{filledMask(4, 4, 255), {}, QRectF(0, 0, 4, 4)};
    EXPECT_FALSE(Selection::inverted(full));
    const Selection part{maskOf(2, 1, {{0, 0, 255}, {1, 0, 100}}), {}, QRectF(0, 0, 1, 1)};
    const auto inv = Selection::inverted(part);
    ASSERT_TRUE(inv);
    EXPECT_EQ(byteAt(inv->mask, 0, 0), 0);
    // Each byte becomes 255 minus itself, so 100 turns into 155 and crosses the threshold. The
    // pixel that was outside is now the only one inside, and the bounds move to column 1.
    EXPECT_EQ(byteAt(inv->mask, 1, 0), 155);
    EXPECT_EQ(inv->bounds, QRectF(1, 0, 1, 1));
}

TEST(MagicWand, ToleranceAndConnectivity)
{
    // 4 × 3 picture: a red block at the top-left, a red pixel touching it only diagonally,
    // a near-red pixel next to the block.
    QImage picture(4, 3, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::white);
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(1, 0, QColor(255, 0, 0));
    picture.setPixelColor(2, 1, QColor(255, 0, 0));  // diagonal to (1, 0)
    picture.setPixelColor(0, 1, QColor(250, 0, 0));
    // Canvas point of memory (0, 0): x 0.5, y = h − 0.5.
    const QPointF seed(0.5, 2.5);

    auto count = [](const QImage &m) {
        int n = 0;
        for (int r = 0; r < m.height(); ++r)
            for (int x = 0; x < m.width(); ++x)
                n += m.constScanLine(r)[x] == 255;
        return n;
    };
    const auto exact = magicWandMask(picture, 0, true, seed);
    ASSERT_TRUE(exact);
    // Just the two pure red pixels of the top row. The diagonal one is not connected because the
    // wand spreads only across shared sides, and 250 differs from 255 by more than tolerance 0.
    EXPECT_EQ(count(*exact), 2);
    EXPECT_EQ(exact->constScanLine(1)[2], 0);

    const auto global = magicWandMask(picture, 0, false, seed);
    ASSERT_TRUE(global);
    EXPECT_EQ(count(*global), 3);
    EXPECT_EQ(global->constScanLine(1)[2], 255);

    // The tolerance is inclusive: 255 - 250 = 5 is accepted. The diagonal pixel stays out, since
    // its neighbours are white.
    const auto tolerant = magicWandMask(picture, 5, true, seed);
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(count(*tolerant), 3);
    EXPECT_EQ(tolerant->constScanLine(1)[0], 255);

    // The right and top edges, x = 4 and y = 3, are already outside. The point at x = -0.1 guards
    // against plain truncation to an integer, which would turn it into column 0.
    for (QPointF outside : {QPointF(4, 1), QPointF(1, 3), QPointF(-0.1, 1), QPointF(1, -1)})
        EXPECT_FALSE(magicWandMask(picture, 0, true, outside));
}

TEST(MagicWand, TransparentSeedComparesAlphaToo)
{
    QImage picture(3, 1, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    // Its colour channels equal those of the transparent seed, so alpha alone can tell the two
    // apart.
    picture.setPixelColor(1, 0, QColor(0, 0, 0, 3));
    picture.setPixelColor(2, 0, QColor(0, 0, 0, 0));
    const auto mask = magicWandMask(picture, 2, true, QPointF(0.5, 0.5));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->constScanLine(0)[0], 255);
    EXPECT_EQ(mask->constScanLine(0)[1], 0);  // alpha 3 is beyond tolerance 2
    EXPECT_EQ(mask->constScanLine(0)[2], 0);  // cut off by it
}
