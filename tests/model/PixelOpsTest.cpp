#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "platform/CanvasPainter.h"
#include "platform/filters/GaussianBlur.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainterPath>

namespace {

// Straight colour of the canvas pixel whose lower-left corner is (x, y).
QColor at(const QImage &image, int x, int y)
{
    return TestImages::pixel(image, x, image.height() - 1 - y);
}

void select(ModelHarness &h, QRectF r, bool antialias = false)
{
    h.model->applySelection(*Selection::fromPath(rectPath(r), antialias, h.model->width, h.model->height),
                            SelectionMode::replace, QStringLiteral("Select"));
}

// Canvas-coordinate rectangle painted straight into the active layer, outside the undo history.
void paint(CanvasModel &model, QRectF rect, QColor color)
{
    Layer &layer = model.activeLayer();
    {
        CanvasPainter cp(&layer.backingForWriting());
        cp.painter().setCompositionMode(QPainter::CompositionMode_Source);
        cp.painter().fillRect(rect, color);
    }
    layer.pixelsDidChange();
}

} // namespace

TEST(PixelOpsFill, EraseTintAndTolerance)
{
    ModelHarness h(CanvasModel::blank(30, 10, QColor(Qt::white)));
    paint(*h.model, {0, 0, 5, 5}, Qt::red);
    paint(*h.model, {20, 0, 5, 5}, Qt::red);
    paint(*h.model, {10, 0, 1, 1}, QColor(254, 0, 0));

    // Alpha 0 erases the region, contiguous: only the clicked square.
    h.model->fill(QColor(0, 0, 0, 0), 0, true, {2.5, 2.5});
    const QImage erased = h.model->activeLayer().pixelImage();
    EXPECT_EQ(at(erased, 2, 2).alpha(), 0);
    EXPECT_EQ(at(erased, 22, 2), QColor(Qt::red));
    EXPECT_EQ(at(erased, 7, 2), QColor(Qt::white));
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Fill"));
    h.undo.undo();

    // Global with tolerance 0: every pixel of exactly that colour, not the one a level off.
    h.model->fill(QColor(0, 0, 255, 128), 0, false, {2.5, 2.5});
    const QImage tinted = h.model->activeLayer().pixelImage();
    for (QPoint p : {QPoint(2, 2), QPoint(22, 2)}) {
        const uchar *px = tinted.constScanLine(9 - p.y()) + p.x() * 4;
        EXPECT_NEAR(px[0], 127, 1);  // half of the red shows through the half-transparent blue
        EXPECT_EQ(px[1], 0);
        EXPECT_NEAR(px[2], 128, 1);
        EXPECT_EQ(px[3], 255);
    }
    EXPECT_EQ(at(tinted, 10, 0), QColor(254, 0, 0));
    h.undo.undo();
    h.model->fill(QColor(Qt::green), 1, false, {2.5, 2.5});
    EXPECT_EQ(at(h.model->activeLayer().pixelImage(), 10, 0), QColor(Qt::green));

    // Outside the canvas: nothing, no step.
    const int edits = h.edits;
    h.model->fill(QColor(Qt::green), 0, true, {30, 2});
    h.model->fill(QColor(Qt::green), 0, true, {2, -0.1});
    EXPECT_EQ(h.edits, edits);
}

TEST(PixelOpsFill, RegionFromTheLookBakesOnlyTheClickedObjects)
{
    ModelHarness h(CanvasModel::blank(40, 20, QColor(Qt::white)));
    Layer &layer = h.model->activeLayer();
    layer.objects = {filledBox({2, 2, 8, 8}, Qt::blue), filledBox({30, 10, 6, 6}, Qt::blue)};
    layer.objectsDidChange();
    h.model->fill(QColor(Qt::green), 0, true, {5, 5});
    const QImage pixels = h.model->activeLayer().pixelImage();
    EXPECT_EQ(at(pixels, 5, 5), QColor(Qt::green));  // the object's pixels were the region
    EXPECT_EQ(at(pixels, 15, 5), QColor(Qt::white));
    ASSERT_EQ(h.model->activeLayer().objects.size(), 1);
    EXPECT_EQ(h.model->activeLayer().objects[0].a, QPointF(30, 10));
    h.undo.undo();
    EXPECT_EQ(h.model->activeLayer().objects.size(), 2);
}

TEST(PixelOpsFill, ThroughTheSelection)
{
    ModelHarness h(CanvasModel::blank(30, 10, QColor(Qt::white)));
    paint(*h.model, {20, 0, 5, 5}, Qt::red);
    select(h, {0, 0, 10, 10});
    // The red region lies outside the selection: no pixel changes, but the step is made.
    const QImage before = h.model->activeLayer().pixelImage();
    const int edits = h.edits;
    h.model->fill(QColor(Qt::green), 0, true, {22, 2});
    EXPECT_EQ(h.edits, edits + 1);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Fill"));
    EXPECT_TRUE(TestImages::imagesNear(h.model->activeLayer().pixelImage(), before));

    // The white region is filled only inside the mask, partly at an antialiased edge.
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(1.3, 1.2, 7.5, 7.7));
    h.model->applySelection(*Selection::fromPath(ellipse, true, 30, 10), SelectionMode::replace,
                            QStringLiteral("Select"));
    const QImage mask = h.model->selection->mask;
    h.model->fill(QColor(Qt::black), 0, true, {15, 5});
    const QImage out = h.model->activeLayer().pixelImage();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_NEAR(out.constScanLine(y)[x * 4], 255 - mask.constScanLine(y)[x], 1) << x << "," << y;
}

TEST(PixelOpsFill, FillSelectionBakesWhatItCovers)
{
    ModelHarness h(CanvasModel::blank(40, 20, QColor(Qt::white)));
    Layer &layer = h.model->activeLayer();
    layer.objects = {filledBox({2, 2, 4, 4}, Qt::blue), filledBox({30, 10, 6, 6}, Qt::blue)};
    layer.objectsDidChange();
    select(h, {0, 0, 10, 10});
    h.edits = 0;
    h.model->fillSelection(QColor(255, 0, 0, 0));  // alpha 0 erases
    EXPECT_EQ(h.edits, 0);                        // no step of its own
    EXPECT_EQ(h.model->activeLayer().objects.size(), 1);
    EXPECT_EQ(at(h.model->activeLayer().pixelImage(), 3, 3).alpha(), 0);
    EXPECT_EQ(at(h.model->activeLayer().pixelImage(), 12, 3), QColor(Qt::white));

    h.model->deselect();
    h.model->fillSelection(QColor(Qt::red));
    EXPECT_TRUE(h.model->activeLayer().objects.isEmpty());
    EXPECT_TRUE(TestImages::imagesNear(h.model->activeLayer().pixelImage(), TestImages::filled(40, 20, Qt::red)));
}

TEST(PixelOpsRedact, PixelateBlocksStretchOverTheRectangle)
{
    for (double amount : {1.0, 4.0}) {  // blocks are never below 4
        ModelHarness h(CanvasModel::blank(20, 6, QColor(Qt::white)));
        QImage ramp = TestImages::filled(20, 6, Qt::white);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 20; ++x)
                std::fill_n(ramp.scanLine(y) + x * 4, 3, uchar(x * 12));
        h.model->activeLayer().replaceBacking(ramp);
        h.model->redact(RedactStyle::pixelate, Qt::black, QRectF(3, 0, 10, 4), amount);
        EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Redact"));
        const QImage out = h.model->activeLayer().pixelImage();
        // Memory row 5 is the canvas's bottom row: three block columns of 3, 4 and 3 pixels.
        QList<int> runs;
        int run = 1;
        for (int x = 4; x < 13; ++x) {
            if (out.constScanLine(5)[x * 4] == out.constScanLine(5)[(x - 1) * 4]) {
                ++run;
            } else {
                runs << run;
                run = 1;
            }
        }
        runs << run;
        EXPECT_EQ(runs, QList<int>({3, 4, 3})) << amount;
        EXPECT_EQ(out.constScanLine(5)[2 * 4], 24);   // left of the rectangle: untouched
        EXPECT_EQ(out.constScanLine(1)[5 * 4], 60);   // above it
    }
}

TEST(PixelOpsRedact, BlurTakesOnlyTheRectanglesOwnPixels)
{
    // A white rectangle with black around it, at the canvas's left edge and inside: after the
    // blur it is still white everywhere (no black leaks in, the edges repeat), the rest black.
    for (QRectF rect : {QRectF(0, 0, 10, 10), QRectF(12, 2, 10, 6)}) {
        ModelHarness h(CanvasModel::blank(30, 10, QColor(Qt::black)));
        paint(*h.model, rect, Qt::white);
        h.model->redact(RedactStyle::blur, Qt::black, rect, 6);
        const QImage out = h.model->activeLayer().pixelImage();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = rect.contains(QPointF(x + 0.5, y + 0.5));
                ASSERT_EQ(at(out, x, y), inside ? QColor(Qt::white) : QColor(Qt::black)) << x << "," << y;
            }
    }
    // With content, the blur of the crop alone.
    ModelHarness h(CanvasModel::blank(30, 10, QColor(Qt::black)));
    QImage picture = TestImages::asymmetric(30, 10);
    h.model->activeLayer().replaceBacking(picture);
    h.model->redact(RedactStyle::blur, Qt::black, QRectF(20, 0, 10, 10), 3);
    const QImage crop = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied).copy(20, 0, 10, 10);
    EXPECT_TRUE(TestImages::imagesNear(h.model->activeLayer().pixelImage().copy(20, 0, 10, 10),
                                       Filters::GaussianBlur{3}.apply(crop, crop.rect())));
}

TEST(PixelOpsRedact, SolidCoversEveryVisibleLayerAndUndoRestoresThem)
{
    ModelHarness h(CanvasModel::blank(20, 10, QColor(Qt::red)));
    h.model->newLayer();
    paint(*h.model, {0, 0, 20, 10}, Qt::green);
    h.model->newLayer();
    paint(*h.model, {0, 0, 20, 10}, Qt::yellow);
    h.model->setLayerVisible(false, 1);
    h.model->activeLayer().objects = {filledBox({4, 4, 3, 3}, Qt::blue), filledBox({15, 1, 2, 2}, Qt::blue)};
    h.model->activeLayer().objectsDidChange();
    const CanvasSnapshot before = h.model->snapshot();

    h.model->redact(RedactStyle::solid, QColor(Qt::blue), QRectF(2, 2, 8, 6), 10);
    auto pixels = [&](int i) { return h.model->layers[std::size_t(i)]->pixelImage(); };
    EXPECT_EQ(at(pixels(2), 5, 5), QColor(Qt::blue));
    EXPECT_EQ(at(pixels(2), 12, 5), QColor(Qt::yellow));
    EXPECT_EQ(at(pixels(0), 5, 5).alpha(), 0);       // the other visible layer is cleared there
    EXPECT_EQ(at(pixels(0), 12, 5), QColor(Qt::red));
    EXPECT_EQ(at(pixels(1), 5, 5), QColor(Qt::green));  // hidden: untouched
    EXPECT_EQ(h.model->activeLayer().objects.size(), 1);  // the object in the rectangle became pixels

    h.undo.undo();
    for (int i = 0; i < 3; ++i) {
        const LayerSnapshot was = before.frames[0].layers[i];
        EXPECT_TRUE(TestImages::imagesNear(pixels(i), was.pixels)) << i;
        EXPECT_EQ(h.model->layers[std::size_t(i)]->objects, was.objects) << i;
    }

    // Partly outside the canvas covers the inside part; wholly outside does nothing.
    h.model->redact(RedactStyle::solid, QColor(Qt::blue), QRectF(-5, -5, 8, 8), 10);
    EXPECT_EQ(at(pixels(2), 2, 2), QColor(Qt::blue));
    EXPECT_EQ(at(pixels(2), 3, 3), QColor(Qt::yellow));
    const int edits = h.edits;
    h.model->redact(RedactStyle::solid, QColor(Qt::blue), QRectF(20, 0, 8, 8), 10);
    h.model->redact(RedactStyle::solid, QColor(Qt::blue), QRectF(3.2, 3, 0.5, 4), 10);
    EXPECT_EQ(h.edits, edits + 1);  // the thin one is still a whole pixel wide after rounding out
}

TEST(PixelOpsRedact, OnlyInsideTheSelection)
{
    ModelHarness h(CanvasModel::blank(20, 10, QColor(Qt::red)));
    select(h, {0, 0, 5, 10});
    h.model->redact(RedactStyle::solid, QColor(Qt::blue), QRectF(2, 2, 10, 6), 10);
    const QImage out = h.model->activeLayer().pixelImage();
    EXPECT_EQ(at(out, 3, 3), QColor(Qt::blue));
    EXPECT_EQ(at(out, 7, 3), QColor(Qt::red));
    EXPECT_EQ(at(out, 3, 9), QColor(Qt::red));
}

TEST(PixelOpsSources, ActiveLayerBitmapAndBlurBrush)
{
    ModelHarness h(CanvasModel::blank(40, 30, QColor(Qt::white)));
    EXPECT_EQ(h.model->activeLayerBitmap().constBits(), h.model->activeLayer().backing().constBits());
    h.model->activeLayer().objects = {filledBox({10, 10, 10, 10}, Qt::black)};
    h.model->activeLayer().objectsDidChange();
    EXPECT_EQ(at(h.model->activeLayerBitmap(), 15, 15), QColor(Qt::black));
    EXPECT_EQ(at(h.model->activeLayer().backing(), 15, 15), QColor(Qt::white));

    const QImage blurred = h.model->blurredActiveLayer(8);
    ASSERT_EQ(blurred.size(), QSize(40, 30));
    EXPECT_TRUE(TestImages::imagesNear(
        blurred, Filters::GaussianBlur{4}.apply(h.model->activeLayer().renderedImage(), QRect(0, 0, 40, 30))));
    EXPECT_EQ(h.model->activeLayer().objects.size(), 1);  // nothing baked
}
