/*
 * Drives the commands that change a picture's size or orientation (image resize, canvas resize,
 * crop, quarter turn) and checks the pixels, objects, selection and undo steps they leave. A test
 * hands a model to a ModelHarness, runs the command on it and reads the result back through
 * flatten or the active layer, while the harness's undo stack and its edits and sizeChanges counts
 * show whether a step was made. Canvas y grows upward and image rows grow downward, so the
 * expected points switch between the two. State written straight into the model, such as floating
 * or a layer's objects, makes no undo step, and the undo checks rely on that.
 */
#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The canvas takes its size from the first picture, so a test sets the canvas dimensions just by
// choosing the image.
std::unique_ptr<CanvasModel> modelOf(const QImage &picture)
{
    return std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({{picture, 0.1}}, 0));
}

// Canvas point (x, y) of the flattened picture.
QColor at(CanvasModel &m, int x, int y)
{
    // Row 0 of the image is the top of the canvas, so y is mirrored: in a picture 80 high, canvas
    // y = 40 is read from row 39.
    return TestImages::pixel(m.flatten(false), x, m.height - 1 - y);
}

} // namespace

TEST(CanvasAnchor, FactorsAndRawValues)
{
    EXPECT_EQ(fx(CanvasAnchor::topLeft), 0);
    // The y factor is 1 at the top because canvas y grows upward, which makes bottomRight (1, 0)
    // rather than (1, 1).
    EXPECT_EQ(fy(CanvasAnchor::topLeft), 1);
    EXPECT_EQ(fx(CanvasAnchor::center), 0.5);
    EXPECT_EQ(fy(CanvasAnchor::bottomRight), 0);
    EXPECT_EQ(fx(CanvasAnchor::bottomRight), 1);
    EXPECT_EQ(canvasAnchorFromRawValue(4), CanvasAnchor::center);
    EXPECT_FALSE(canvasAnchorFromRawValue(9));
    EXPECT_FALSE(canvasAnchorFromRawValue(-1));
    EXPECT_EQ(allCases<CanvasAnchor>().size(), 9);
}

TEST(GeometryCommands, ResizeImageSmoothAndNearest)
{
    QImage two(2, 2, QImage::Format_RGBA8888_Premultiplied);
    two.setPixelColor(0, 0, Qt::red);
    two.setPixelColor(1, 0, Qt::blue);
    two.setPixelColor(0, 1, Qt::green);
    two.setPixelColor(1, 1, Qt::white);
    ModelHarness hard(modelOf(two));
    // Without smoothing each source pixel becomes a 2 × 2 block, so (1, 1) is still red while its
    // neighbours (2, 1) and (1, 2) already belong to the blue and green blocks.
    hard.model->resizeImage(4, 4, false);
    const QImage blocks = hard.model->flatten(false);
    EXPECT_EQ(TestImages::pixel(blocks, 1, 1), QColor(Qt::red));
    EXPECT_EQ(TestImages::pixel(blocks, 2, 1), QColor(Qt::blue));
    EXPECT_EQ(TestImages::pixel(blocks, 1, 2), QColor(Qt::green));

    ModelHarness soft(modelOf(two));
    soft.model->resizeImage(4, 4, true);
    // The same pixel that stayed pure red above now mixes in its neighbours. Red has no blue or
    // green of its own, so their sum shows the blending.
    const QColor mid = TestImages::pixel(soft.model->flatten(false), 1, 1);
    EXPECT_NE(mid, QColor(Qt::red));
    EXPECT_GT(mid.blue() + mid.green(), 20);

    // Guards: same size, zero, and a size past the limits change nothing.
    hard.model->resizeImage(4, 4, false);
    hard.model->resizeImage(0, 4, false);
    hard.model->resizeImage(200000, 200000, false);
    EXPECT_EQ(hard.model->width, 4);
    EXPECT_EQ(hard.undo.undoActionName(), QStringLiteral("Resize Image"));
    // One undo must empty the stack and bring back width 2. Had any of the three refused calls
    // registered a step, canUndo would still be true here.
    hard.undo.undo();
    EXPECT_FALSE(hard.undo.canUndo());
    EXPECT_EQ(hard.model->width, 2);
}

TEST(GeometryCommands, ResizeRefusedWhenAllFramesWouldPassTheLimit)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    for (int i = 0; i < 3; ++i)
        h.model->addFrame(false);
    // Adding the frames made edits of its own, so the refusal is measured against the count from
    // this point and not against zero.
    const int steps = h.edits;
    // 4 frames × 30000 × 30000 × 4 bytes = 14.4 GB: beyond the picture budget.
    h.model->resizeImage(30000, 30000, false);
    EXPECT_EQ(h.model->width, 10);
    EXPECT_EQ(h.edits, steps);
}

TEST(GeometryCommands, WholePictureCommandsCommitTheFloatingSelectionInTheirOwnStep)
{
    struct Case { const char *name; std::function<void(CanvasModel &)> run; QSize size; };
    const Case cases[] = {
        {"Resize Image", [](CanvasModel &m) { m.resizeImage(40, 20, true); }, {40, 20}},
        {"Resize Canvas", [](CanvasModel &m) { m.resizeCanvas(30, 30, CanvasAnchor::center, std::nullopt); }, {30, 30}},
        {"Crop", [](CanvasModel &m) { m.crop(QStringLiteral("Crop"), QRectF(2, 2, 10, 5)); }, {10, 5}},
    };
    for (const Case &c : cases) {
        ModelHarness h(CanvasModel::blank(20, 10, QColor(Qt::white)));
        // A 4 × 4 red piece floats over canvas x and y from 3 to 7. It is kept in f so that the
        // state after undo can be compared with it as a whole.
        const FloatingSelection f{TestImages::filled(4, 4, Qt::red), QRectF(3, 3, 4, 4), {}, false, {}};
        h.model->floating = f;
        std::vector<std::string> calls;
        h.model->onSelectionChange = [&] { calls.push_back("selection"); };
        h.model->onSizeChange = [&] { calls.push_back("size"); };
        c.run(*h.model);
        EXPECT_EQ(QSize(h.model->width, h.model->height), c.size) << c.name;
        EXPECT_FALSE(h.model->floating) << c.name;
        EXPECT_FALSE(h.model->selection) << c.name;
        // Put down (two calls), then the picture's selection and floating selection cleared, then
        // the size.
        EXPECT_EQ(calls, (std::vector<std::string>{"selection", "selection", "selection", "selection", "size"})) << c.name;
        EXPECT_EQ(h.undo.undoActionName(), QString::fromLatin1(c.name));
        h.undo.undo();
        EXPECT_FALSE(h.undo.canUndo()) << c.name;  // no separate "Drop Selection" step
        EXPECT_EQ(QSize(h.model->width, h.model->height), QSize(20, 10)) << c.name;
        ASSERT_TRUE(h.model->floating) << c.name;
        EXPECT_EQ(*h.model->floating, f) << c.name;
        // Row 5 of a picture 10 high is canvas y = 4, inside the area the red piece was put down
        // on. White here means that undo also took the piece back out of the layer.
        EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 4, 5), QColor(Qt::white)) << c.name;
    }
}

TEST(GeometryCommands, CropRefusedByTheLimitChangesAndRegistersNothing)
{
    // A picture already past the budget (2201 layers of 1000 × 1000 sharing one image): a
    // crop to 999 × 999 would still pass it, so it is refused like any other size change.
    CanvasSnapshot snap = CanvasSnapshot::fromImages({{TestImages::filled(1000, 1000, Qt::red), 0.1}}, 0);
    Frame crowd = snap.frames.first();
    crowd.id = QUuid::createUuid();
    const LayerSnapshot shared = crowd.layers.first();
    // The copies share one image, so 2201 layers cost the memory of a single picture, while the
    // limit still counts them at full size. Fresh ids keep them distinct layers.
    for (int i = 0; i < 2200; ++i) {
        LayerSnapshot copy = shared;
        copy.id = QUuid::createUuid();
        crowd.layers.append(copy);
    }
    snap.frames.append(crowd);
    ModelHarness h(std::make_unique<CanvasModel>(snap));
    h.model->floating = FloatingSelection{TestImages::filled(4, 4, Qt::green), QRectF(1, 1, 4, 4), {}, false, {}};
    h.model->crop(QStringLiteral("Crop"), QRectF(0, 0, 999, 999));
    EXPECT_EQ(h.model->width, 1000);
    // The size check has to come before the floating selection is put down; in the other order a
    // refused crop would still have changed the layer.
    EXPECT_TRUE(h.model->floating);
    EXPECT_EQ(h.edits, 0);
    EXPECT_FALSE(h.undo.canUndo());
}

TEST(GeometryCommands, ResizeCanvasAnchors)
{
    {
        ModelHarness h(modelOf(TestImages::filled(100, 80, Qt::red)));
        h.model->resizeCanvas(151, 80, CanvasAnchor::center, std::nullopt);
        // 51 extra columns split in half give 25.5, which rounds to 26: the picture covers columns
        // 26 to 125, and 25 and 126 are the first transparent ones on either side.
        EXPECT_EQ(at(*h.model, 25, 40).alpha(), 0);
        EXPECT_EQ(at(*h.model, 26, 40), QColor(Qt::red));
        EXPECT_EQ(at(*h.model, 125, 40), QColor(Qt::red));
        EXPECT_EQ(at(*h.model, 126, 40).alpha(), 0);
    }
    {
        // 100 → 51 about the centre: dx = −25, so old column 25 lands at 0.
        QImage ramp(100, 80, QImage::Format_RGBA8888_Premultiplied);
        // Red holds the column number, so a pixel read after the resize tells which old column it
        // came from.
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 80; ++y)
                ramp.setPixelColor(x, y, QColor(x, 0, 0));
        ModelHarness h(modelOf(ramp));
        h.model->resizeCanvas(51, 80, CanvasAnchor::center, std::nullopt);
        EXPECT_EQ(at(*h.model, 0, 10).red(), 25);
    }
    {
        // Top-left with white: only the bottom layer of every frame is filled.
        ModelHarness h(modelOf(TestImages::filled(100, 80, Qt::red)));
        h.model->newLayer();
        // Duplicating the two-layer frame gives a second frame with a bottom and an upper layer,
        // so the fill is also checked in a frame that is not the active one.
        h.model->addFrame(true);
        h.model->resizeCanvas(120, 100, CanvasAnchor::topLeft, QColor(Qt::white));
        for (const Frame &frame : h.model->framesWithLiveLayers()) {
            const QImage bottom = frame.layers[0].pixels;
            const QImage upper = frame.layers[1].pixels;
            ASSERT_EQ(bottom.size(), QSize(120, 100));
            // The old picture keeps columns 0 to 99 and rows 0 to 79, so x = 110 and row 90 lie in
            // the new area. On the upper layer that area must stay transparent, or it would hide
            // the white and anything else below.
            EXPECT_EQ(TestImages::pixel(bottom, 110, 50), QColor(Qt::white));  // right strip
            EXPECT_EQ(TestImages::pixel(bottom, 50, 90), QColor(Qt::white));   // bottom rows
            EXPECT_EQ(TestImages::pixel(bottom, 50, 10), QColor(Qt::red));     // old picture, top-left
            EXPECT_EQ(TestImages::pixel(upper, 110, 50).alpha(), 0);
        }
    }
}

TEST(GeometryCommands, CropMakesTheRectIntegral)
{
    ModelHarness h(modelOf(TestImages::asymmetric(100, 50)));
    const QImage original = h.model->flatten(false);
    // The edges move outward to whole pixels: x runs from 10.4 to 30.6 and becomes 10 to 31, 21
    // wide; y runs from 10.6 to 15.7 and becomes 10 to 16, 6 high.
    h.model->crop(QStringLiteral("Crop"), QRectF(10.4, 10.6, 20.2, 5.1));
    EXPECT_EQ(h.model->width, 21);
    EXPECT_EQ(h.model->height, 6);
    EXPECT_EQ(h.sizeChanges, 1);
    // This rect misses the 21 × 6 canvas altogether, so nothing is cropped and no step is made;
    // the single undo below therefore goes straight back to width 100.
    h.model->crop(QStringLiteral("Crop"), QRectF(500, 500, 10, 10));
    EXPECT_EQ(h.model->width, 21);
    h.undo.undo();
    EXPECT_EQ(h.model->width, 100);
    EXPECT_TRUE(TestImages::imagesNear(h.model->flatten(false), original));
}

TEST(GeometryCommands, RotateWholePictureAndObjects)
{
    ModelHarness h(modelOf(TestImages::asymmetric(200, 100)));
    MarkObject arrow;
    arrow.tool = Tool::arrow;
    arrow.a = QPointF(10, 50);
    arrow.b = QPointF(60, 50);
    h.model->activeLayer().objects = {arrow};
    h.model->rotateOrFlip(0, QStringLiteral("Rotate"));
    EXPECT_EQ(h.model->width, 100);
    EXPECT_EQ(h.model->height, 200);
    // The marker pixel of the old top-left is at the new top-right.
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 99, 0), QColor(Qt::white));
    ASSERT_EQ(h.model->activeLayer().objects.size(), 1);
    // (x, y) → (y, W − x): the arrow now points down.
    EXPECT_EQ(h.model->activeLayer().objects[0].a, QPointF(50, 190));
    EXPECT_EQ(h.model->activeLayer().objects[0].b, QPointF(50, 140));
}

TEST(GeometryCommands, RotateBakesATextObjectAndTurnsItsPixels)
{
    ModelHarness h(CanvasModel::blank(200, 100));
    MarkObject t;
    t.tool = Tool::text;
    t.text = QStringLiteral("Hello");
    t.a = QPointF(10, 90);
    t.left = hexString(Qt::black);
    h.model->activeLayer().objects = {t};
    // Flattened while the text is still an object, so it holds the letters upright as drawn and
    // can be turned by Qt for comparison.
    const QImage before = h.model->flatten(false);
    h.model->rotateOrFlip(0, QStringLiteral("Rotate"));
    EXPECT_TRUE(h.model->activeLayer().objects.isEmpty());
    // The letters are pixels now, where a clockwise quarter turn puts them.
    EXPECT_TRUE(TestImages::imagesNear(h.model->activeLayer().pixelImage(), before.transformed(QTransform().rotate(90)), 2));
    h.undo.undo();
    ASSERT_EQ(h.model->activeLayer().objects.size(), 1);
    EXPECT_EQ(h.model->activeLayer().objects[0], t);
}

TEST(GeometryCommands, RotateWithASelectionTurnsOnlyTheContent)
{
    ModelHarness h(modelOf(TestImages::filled(100, 100, Qt::blue)));
    QPainterPath r;
    r.addRect(100 - 70, 0, 30, 10);
    h.model->applySelection(*Selection::fromPath(r, false, 100, 100), SelectionMode::replace, QStringLiteral("Select"));
    h.model->rotateOrFlip(0, QStringLiteral("Rotate"));
    EXPECT_EQ(h.model->width, 100);
    ASSERT_TRUE(h.model->floating);
    // The turn is about the centre of the selected area: 30 × 10 at (30, 0) has its centre at (45,
    // 5), so the 10 × 30 result starts at (40, −10). It may hang over the canvas edge, and the
    // canvas keeps its size.
    EXPECT_EQ(h.model->floating->rect, QRectF(40, -10, 10, 30));
    // Lifting the pixels and turning them are one step: a single undo brings back the plain
    // selection and fills the hole again. Row 95 is canvas y = 4, within the lifted area.
    h.undo.undo();
    EXPECT_FALSE(h.model->floating);
    ASSERT_TRUE(h.model->selection);
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 40, 95), QColor(Qt::blue));
}
