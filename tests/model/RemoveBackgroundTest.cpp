#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "support/ProcessLimits.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

const uchar *px(const QImage &image, int x, int memoryRow)
{
    return image.constScanLine(memoryRow) + x * 4;
}

// 20 × 20: black left of column 10, column 10 a near white (253), white from column 11 on.
QImage halfBlack()
{
    QImage image = TestImages::filled(20, 20, Qt::white);
    for (int y = 0; y < 20; ++y) {
        std::fill_n(image.scanLine(y), 10 * 4, uchar(0));
        for (int x = 0; x < 10; ++x)
            image.scanLine(y)[x * 4 + 3] = 255;
        std::fill_n(image.scanLine(y) + 10 * 4, 3, uchar(253));
    }
    return image;
}

std::unique_ptr<ModelHarness> modelWith(const QImage &image)
{
    auto h = std::make_unique<ModelHarness>(CanvasModel::blank(image.width(), image.height()));
    h->model->activeLayer().replaceBacking(image);
    return h;
}

// In the child: caps the address space just above what it uses, so no canvas-sized bitmap fits,
// clicks, and answers 0 when the click refused and left everything as it was.
int removalUnderCap(ModelHarness &h, const QImage &before)
{
    if (!ProcessLimits::capAddressSpaceAboveUse(16u << 20))  // less than one 36 MB bitmap
        return 2;
    const bool done = h.model->removeBackground(0, true, true, {5, 5});
    const bool untouched = h.model->activeLayer().objects.size() == 1 && h.edits == 0 && !h.undo.canUndo()
        && h.model->activeLayer().pixelImage().constBits() == before.constBits();
    std::fflush(nullptr);
    return !done && untouched ? 0 : 1;
}

} // namespace

TEST(RemoveBackground, RefusalsMakeNoStep)
{
    QImage image = TestImages::filled(20, 20, Qt::white);
    std::fill_n(image.scanLine(19), 4, uchar(0));  // canvas pixel (0, 0) is transparent
    auto h = modelWith(image);
    h->model->newLayer();
    paintStep(*h->model, QRectF(0, 0, 20, 20), Qt::white);
    h->model->setLayerVisible(false, 1);
    const int edits = h->edits;
    EXPECT_FALSE(h->model->removeBackground(10, true, true, {5, 5}));  // hidden active layer
    h->model->selectLayer(0);
    for (QPointF point : {QPointF(0.5, 0.5), QPointF(20, 5), QPointF(5, -0.01), QPointF(qQNaN(), 3)})
        EXPECT_FALSE(h->model->removeBackground(10, true, true, point)) << point.x() << "," << point.y();
    h->model->applySelection(*Selection::fromPath(rectPath({0, 0, 8, 8}), false, 20, 20), SelectionMode::replace,
                             QStringLiteral("Select"));
    EXPECT_FALSE(h->model->removeBackground(10, true, true, {8, 4}));  // the bounds' right edge is outside
    EXPECT_EQ(h->edits, edits);
    EXPECT_EQ(h->undo.undoActionName(), QStringLiteral("Select"));

    // A floating selection is put down first, also when the click then does nothing.
    h->model->liftSelection(false);
    ASSERT_TRUE(h->model->floating);
    EXPECT_FALSE(h->model->removeBackground(10, true, true, {30, 4}));
    EXPECT_FALSE(h->model->floating);
    EXPECT_EQ(h->undo.undoActionName(), QStringLiteral("Drop Selection"));
}

TEST(RemoveBackground, ContiguousAndGlobalWithHardEdges)
{
    // White with a black ring holding a white island, and a separate off-white pixel.
    QImage image = TestImages::filled(30, 30, Qt::white);
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 25; ++x)
            if (x < 8 || x >= 22 || y < 8 || y >= 22)
                std::fill_n(image.scanLine(y) + x * 4, 3, uchar(0));
    std::fill_n(image.scanLine(1) + 1 * 4, 3, uchar(254));
    for (bool contiguous : {true, false}) {
        auto h = modelWith(image);
        EXPECT_TRUE(h->model->removeBackground(0, contiguous, false, {2.5, 2.5}));
        EXPECT_EQ(h->undo.undoActionName(), QStringLiteral("Remove Background"));
        const QImage out = h->model->activeLayer().pixelImage();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                const uchar *o = px(out, x, y), *s = px(image, x, y);
                const bool white = s[0] == 255;
                const bool island = x >= 8 && x < 22 && y >= 8 && y < 22;
                const bool removed = white && (!island || !contiguous);
                // Hard edge: every pixel is unchanged or fully transparent.
                if (removed) {
                    ASSERT_EQ(o[3], 0) << x << "," << y;
                } else {
                    ASSERT_EQ(std::memcmp(o, s, 4), 0) << x << "," << y << " " << contiguous;
                }
            }
        h->undo.undo();
        EXPECT_TRUE(TestImages::imagesNear(h->model->activeLayer().pixelImage(), image));
    }
}

TEST(RemoveBackground, RefinedEdgeOfAnAntialiasedDisc)
{
    const QImage disc = TestImages::antialiasedDisc(64);
    QImage image = disc.copy();
    // A red pixel on the disc's edge: not a mix of black and white, so it must stay as it is.
    int redX = -1;
    for (int x = 0; x < 64 && redX < 0; ++x)
        if (px(disc, x, 32)[0] < 128)
            redX = x;
    ASSERT_GT(redX, 0);
    uchar *red = image.scanLine(32) + redX * 4;
    red[0] = 255, red[1] = 0, red[2] = 0, red[3] = 255;
    auto refined = modelWith(image);
    ASSERT_TRUE(refined->model->removeBackground(0, true, true, {1, 1}));
    const QImage out = refined->model->activeLayer().pixelImage();
    EXPECT_EQ(std::memcmp(px(out, redX, 32), red, 4), 0);

    int partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uchar *s = px(image, x, y), *o = px(out, x, y);
            if (s[0] == 255 && s[1] == 255) {
                ASSERT_EQ(o[3], 0);  // the white background is gone, its outer edge stays clear
            }
            if (s[0] == s[1] && s[0] > 30 && s[0] < 225 && o[3] != 255) {
                // A grey edge pixel: coverage 1 − grey, colour with the white taken out.
                ++partial;
                EXPECT_NEAR(o[3], 255 - s[0], 3) << x << "," << y;
                EXPECT_LE(o[0], 3);
            }
        }
    EXPECT_GT(partial, 20);

    // Without refinement the same click leaves a hard edge.
    auto hard = modelWith(image);
    ASSERT_TRUE(hard->model->removeBackground(0, true, false, {1, 1}));
    const QImage cut = hard->model->activeLayer().pixelImage();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(px(cut, x, y)[3] == 0 || std::memcmp(px(cut, x, y), px(image, x, y), 4) == 0);
}

TEST(RemoveBackground, RefinementRules)
{
    // Column 10 is a near-white kept pixel: it has the background's colour (a near 0) and
    // becomes nearly transparent; column 11 (outer edge, a = 0) stays fully transparent; the
    // black columns keep their colour.
    auto h = modelWith(halfBlack());
    ASSERT_TRUE(h->model->removeBackground(0, true, true, {15, 5}));
    const QImage out = h->model->activeLayer().pixelImage();
    for (int y = 0; y < 20; ++y) {
        EXPECT_LE(px(out, 10, y)[3], 3) << y;
        EXPECT_GT(px(out, 10, y)[3], 0) << y;
        EXPECT_EQ(px(out, 11, y)[3], 0);
        EXPECT_EQ(std::memcmp(px(out, 9, y), px(halfBlack(), 9, y), 4), 0);
    }

    // Foreground and background within 24 of each other: nothing along the edge changes.
    QImage pale = TestImages::filled(20, 20, Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            std::fill_n(pale.scanLine(y) + x * 4, 3, uchar(x == 9 ? 250 : 245));
    auto p = modelWith(pale);
    ASSERT_TRUE(p->model->removeBackground(0, true, true, {15, 5}));
    const QImage paleOut = p->model->activeLayer().pixelImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(x >= 10 ? px(paleOut, x, y)[3] == 0 : std::memcmp(px(paleOut, x, y), px(pale, x, y), 4) == 0);
}

TEST(RemoveBackground, ObjectsSelectionAndUndo)
{
    auto h = modelWith(TestImages::filled(40, 20, Qt::white));
    Layer &layer = h->model->activeLayer();
    layer.objects = {filledBox({2, 2, 8, 8}, Qt::blue), filledBox({30, 10, 6, 6}, Qt::white)};
    layer.objectsDidChange();
    // The clicked object becomes pixels and is cut; the white object elsewhere is never cut.
    ASSERT_TRUE(h->model->removeBackground(0, true, false, {5, 5}));
    const QImage out = h->model->activeLayer().pixelImage();
    EXPECT_EQ(px(out, 5, 19 - 5)[3], 0);
    EXPECT_EQ(px(out, 15, 19 - 5)[3], 255);
    ASSERT_EQ(h->model->activeLayer().objects.size(), 1);
    EXPECT_EQ(h->model->activeLayer().objects[0].a, QPointF(30, 10));
    h->undo.undo();
    EXPECT_EQ(h->model->activeLayer().objects.size(), 2);
    EXPECT_TRUE(TestImages::imagesNear(h->model->activeLayer().pixelImage(), TestImages::filled(40, 20, Qt::white)));

    // With a selection only the part of the region inside the mask goes, partly at its edge.
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(14.3, 2.2, 11.5, 13.7));
    h->model->applySelection(*Selection::fromPath(ellipse, true, 40, 20), SelectionMode::replace,
                             QStringLiteral("Select"));
    const QImage mask = h->model->selection->mask;
    ASSERT_TRUE(h->model->removeBackground(0, true, false, {20, 9}));
    const QImage cut = h->model->activeLayer().pixelImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 12; x < 28; ++x)
            ASSERT_NEAR(px(cut, x, y)[3], 255 - mask.constScanLine(y)[x], 1) << x << "," << y;
}

// When the working bitmaps cannot be had, the click changes nothing: no object is baked, no
// step is registered and the document is not marked edited. Run in a child process whose
// address space is capped just above what it already uses.
TEST(RemoveBackgroundDeathTest, RefusesWhenTheWorkingBitmapsCannotBeAllocated)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of shadow memory, so an address-space cap says nothing.
    GTEST_SKIP() << "address-space caps cannot be used under a sanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto h = modelWith(TestImages::filled(3000, 3000, Qt::white));
    h->model->activeLayer().objects = {filledBox({2, 2, 8, 8}, Qt::blue)};
    h->model->activeLayer().objectsDidChange();
    const QImage before = h->model->activeLayer().pixelImage();
    h->model->activeLayer().renderedImage();  // cached now: the click's own check needs no bitmap
    EXPECT_EXIT(_exit(removalUnderCap(*h, before)), ::testing::ExitedWithCode(0), "");
    // Without the cap the same click works.
    EXPECT_TRUE(h->model->removeBackground(0, true, true, {5, 5}));
    EXPECT_TRUE(h->model->activeLayer().objects.isEmpty());
}
