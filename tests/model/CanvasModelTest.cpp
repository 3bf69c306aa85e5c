/*
 * Checks the canvas model as a whole: building it from pictures, undo and redo through snapshots,
 * the callbacks it fires, the key that tells whether a rendered image is still current, and
 * questions about colour and layers. Edits follow a fixed order: take a snapshot, change the
 * model, then register that snapshot as the undo step. Undo and redo go back through the model, so
 * the harness counters for edits and size changes show which notifications each one caused.
 * Results are mostly read through `flatten`, whose argument decides whether floating content is
 * drawn in.
 */
#include "ModelFixtures.h"

#include "platform/Dispatch.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainterPath>

namespace {

// Builds a model with a single frame shown for 0.1 from one picture, with index 0 active.
std::unique_ptr<CanvasModel> modelOf(const QImage &picture)
{
    return std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({{picture, 0.1}}, 0));
}

} // namespace

TEST(CanvasModel, BlankCanvas)
{
    auto model = CanvasModel::blank(800, 600);
    ASSERT_EQ(model->layers.size(), 1u);
    EXPECT_EQ(model->activeLayer().name, QStringLiteral("Base Layer"));
    EXPECT_EQ(TestImages::pixel(model->activeLayer().pixelImage(), 5, 5).alpha(), 0);
    ASSERT_EQ(model->frames.size(), 1);
    EXPECT_EQ(model->frames.first().delay, 0.1);
    // The thumbnail keeps the canvas proportions: 800 by 600 scaled so that the long side is 112
    // gives a height of 84.
    EXPECT_EQ(model->frames.first().thumbnail.size(), QSize(112, 84));

    auto white = CanvasModel::blank(10, 10, QColor(Qt::white));
    EXPECT_EQ(TestImages::pixel(white->flatten(false), 3, 3), QColor(Qt::white));
}

TEST(CanvasModel, UndoRestoresExactPixelsAndRedoReappliesUnderTheSameName)
{
    ModelHarness h(modelOf(TestImages::asymmetric(20, 10)));
    const QImage original = h.model->flatten(false);
    paintStep(*h.model, QRectF(2, 2, 5, 5), QColor(10, 20, 30), QStringLiteral("Fill"));
    const QImage painted = h.model->flatten(false);
    EXPECT_EQ(h.edits, 1);
    EXPECT_EQ(h.undo.undoMenuItemTitle(), QStringLiteral("Undo Fill"));

    h.undo.undo();
    EXPECT_TRUE(TestImages::imagesNear(h.model->flatten(false), original));
    // An undo counts as an edit too, and so does the redo after it, because both change what would
    // be saved.
    EXPECT_EQ(h.edits, 2);
    EXPECT_EQ(h.undo.redoMenuItemTitle(), QStringLiteral("Redo Fill"));
    h.undo.redo();
    EXPECT_TRUE(TestImages::imagesNear(h.model->flatten(false), painted));
    EXPECT_EQ(h.edits, 3);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Fill"));
}

TEST(CanvasModel, DiscardableStepsNeverCallOnEdit)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    const CanvasSnapshot before = h.model->snapshot();
    QPainterPath all;
    all.addRect(0, 0, 10, 10);
    h.model->selection = Selection::fromPath(all, false, 10, 10);
    // The last argument marks the step as discardable. It can be undone and redone like others,
    // yet neither registering nor replaying it may report an edit.
    h.model->registerUndo(before, QStringLiteral("Select All"), true);
    EXPECT_EQ(h.edits, 0);
    h.undo.undo();
    EXPECT_FALSE(h.model->selection);
    h.undo.redo();
    EXPECT_TRUE(h.model->selection);
    EXPECT_EQ(h.edits, 0);
}

TEST(CanvasModel, UndoAcrossASizeChangeCallsOnSizeChange)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    paintStep(*h.model, QRectF(0, 0, 2, 2), Qt::red);
    h.undo.undo();
    // Undoing a plain paint restores a snapshot of the same size, so the size callback must stay
    // silent.
    EXPECT_EQ(h.sizeChanges, 0);

    // The snapshot has to be taken before the width and the backing change, because it is what
    // undo brings back. The width and the layer's bitmap are changed together so that they agree
    // at 5 by 10.
    const CanvasSnapshot before = h.model->snapshot();
    h.model->width = 5;
    h.model->layers.front()->replaceBacking(TestImages::filled(5, 10, Qt::blue));
    h.model->registerUndo(before, QStringLiteral("Crop"), false);
    h.undo.undo();
    EXPECT_EQ(h.sizeChanges, 1);
    EXPECT_EQ(h.model->width, 10);
    EXPECT_EQ(h.model->activeLayer().size(), QSize(10, 10));
}

TEST(CanvasModel, UndoLimitDropsTheOldestStep)
{
    ModelHarness h(CanvasModel::blank(4, 4));
    // One more step than the limit of 60. Each paint uses its own red value, so the colour left at
    // the end tells which step was dropped.
    for (int i = 0; i < 61; ++i)
        paintStep(*h.model, QRectF(0, 0, 1, 1), QColor(i, 0, 0));
    int undone = 0;
    while (h.undo.canUndo()) {
        h.undo.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 60);
    // The first paint could not be undone: its colour is still there.
    EXPECT_EQ(TestImages::pixel(h.model->flatten(false), 0, 3), QColor(0, 0, 0));
}

TEST(CanvasModel, WithoutUndoManagerTheChangeStillHappens)
{
    auto model = CanvasModel::blank(4, 4);
    // The edit callback does not depend on an undo manager being attached.
    int edits = 0;
    model->onEdit = [&] { ++edits; };
    paintStep(*model, QRectF(0, 0, 4, 4), Qt::red);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(TestImages::pixel(model->flatten(false), 1, 1), QColor(Qt::red));
}

TEST(CanvasModel, RestoreClampsIndexesAndNotifiesInOrder)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    CanvasSnapshot snap = h.model->snapshot();
    snap.frames.append(snap.frames.first());
    // The copied frame needs an id of its own, as frames are told apart by it.
    snap.frames.last().id = QUuid::createUuid();
    snap.frames.last().activeIndex = 7;
    // Both indexes are out of range: frame 9 of two is brought down to 1, and layer 7 in a frame
    // with a single layer becomes 0.
    snap.activeFrame = 9;
    std::vector<std::string> order;
    h.model->onSelectionChange = [&] { order.push_back("selection"); };
    h.model->onDisplay = [&](std::optional<QRectF>) { order.push_back("display"); };
    h.model->restore(snap);
    EXPECT_EQ(h.model->activeFrame(), 1);
    EXPECT_EQ(h.model->activeIndex(), 0);
    // The display callback comes last, so whoever redraws sees the selection state already
    // settled.
    EXPECT_EQ(order, (std::vector<std::string>{"selection", "selection", "display"}));
}

TEST(CanvasModel, RenderSeed)
{
    auto model = CanvasModel::blank(30, 20);
    Layer &layer = model->activeLayer();
    layer.opacity = 0.5;
    const auto seed = model->renderSeed();
    EXPECT_EQ(seed, model->renderSeed());
    EXPECT_EQ(seed.size(), 5u);
    EXPECT_EQ(seed[0], 30);
    // Opacity enters the key in thousandths: 0.5 gives 500, 0.5004 still rounds to 500, and 0.501
    // gives 501. Changes too small to matter therefore do not make a rendered image stale.
    EXPECT_EQ(seed[4], 500);
    layer.opacity = 0.5004;
    EXPECT_EQ(model->renderSeed(), seed);
    layer.opacity = 0.501;
    EXPECT_NE(model->renderSeed(), seed);
    layer.opacity = 0.5;
    layer.visible = false;
    EXPECT_NE(model->renderSeed(), seed);
    layer.visible = true;
    // Announcing new pixels changes the key even though size, opacity and visibility are as
    // before.
    layer.pixelsDidChange();
    EXPECT_NE(model->renderSeed(), seed);
}

TEST(CanvasModel, QuickCaseDecodesInBackgroundAndSeedsTheScreen)
{
    // A picture in another format is turned into the layer's bitmap on a worker; one that
    // already is that bitmap is the layer's pixels at once, no copy made.
    const QImage bitmap = TestImages::asymmetric(400, 300);
    for (const QImage &picture : {bitmap.convertToFormat(QImage::Format_RGB32), bitmap}) {
        const bool converted = picture.format() != QImage::Format_RGBA8888_Premultiplied;
        SCOPED_TRACE(converted ? "converted" : "shared");
        const QImage quick = picture.scaled(100, 75);
        const CanvasSnapshot snap = CanvasSnapshot::fromImages({{picture, 0.1}}, 0, false);
        CanvasModel model(snap, [&] { return quick; });
        ASSERT_EQ(model.layers.size(), 1u);
        // This has to be asked before `pixelImage()` is called, since reading the pixels waits for
        // the decode to end.
        EXPECT_EQ(model.activeLayer().isDecoding(), converted);
        EXPECT_EQ(model.activeLayer().thumbnail.size(), QSize(112, 84));
        EXPECT_EQ(model.frames.first().thumbnail.size(), QSize(112, 84));
        ASSERT_TRUE(model.screenSeed);
        EXPECT_EQ(model.screenSeed->key, model.renderSeed());
        EXPECT_EQ(model.screenSeed->image, quick);
        // Reading the pixels waits for the decode; the seed still matches (versions unchanged).
        EXPECT_TRUE(TestImages::imagesNear(model.activeLayer().pixelImage(), bitmap));
        // Equal addresses prove that the layer shares the picture's buffer; a converted picture
        // must have one of its own.
        EXPECT_EQ(model.activeLayer().pixelImage().constBits() == picture.constBits(), !converted);
        EXPECT_EQ(model.screenSeed->key, model.renderSeed());
    }
}

// The viewer puts a picture read ahead into the model of the one shown; what it shows must be the
// picture as opening it would make it, and the previous picture, let go of on a worker, stays
// whole for whoever still holds it.
TEST(CanvasModel, APictureRestoredOverAnotherEqualsItOpenedAfresh)
{
    const QImage picture = TestImages::asymmetric(400, 300);
    const QImage quick = picture.scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage previous = TestImages::asymmetric(640, 480);
    for (const bool withQuick : {false, true}) {
        const QImage small = withQuick ? quick : QImage();
        const CanvasSnapshot snap = CanvasSnapshot::fromImages({{picture, 0.1}}, 0, std::nullopt, small);
        CanvasModel fresh(snap, withQuick ? CanvasModel::QuickImageProvider([&] { return quick; })
                                          : CanvasModel::QuickImageProvider());
        auto shown = modelOf(previous);
        // `held` shares its buffer with the old layer, while `copy()` makes a separate one.
        // Comparing the two at the end reveals any write to the shared pixels during or after the
        // restore.
        const QImage held = shown->activeLayer().pixelImage();
        const QImage heldPixels = held.copy();
        shown->restore(snap, small);
        // The old picture is let go of on a worker, so the comparisons mean something only once
        // that work has finished.
        ASSERT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::utility, 10000));

        ASSERT_EQ(shown->layers.size(), 1u) << withQuick;
        EXPECT_EQ(QSize(shown->width, shown->height), QSize(400, 300)) << withQuick;
        EXPECT_EQ(shown->activeLayer().pixelImage(), fresh.activeLayer().pixelImage()) << withQuick;
        EXPECT_EQ(shown->activeLayer().thumbnail, fresh.activeLayer().thumbnail) << withQuick;
        // Without a quick image there is nothing to show in advance, so the seed must be empty and
        // not left over from the earlier picture.
        EXPECT_EQ(shown->screenSeed.has_value(), withQuick);
        if (withQuick && shown->screenSeed && fresh.screenSeed) {
            EXPECT_EQ(shown->frames.first().thumbnail, fresh.frames.first().thumbnail);
            EXPECT_EQ(shown->screenSeed->image, fresh.screenSeed->image);
            EXPECT_EQ(shown->screenSeed->key, shown->renderSeed());
        }
        EXPECT_EQ(held, heldPixels) << withQuick;
    }
}

TEST(CanvasModel, TransparencyAndColourQueries)
{
    auto opaque = modelOf(TestImages::filled(6, 6, Qt::red));
    EXPECT_FALSE(opaque->hasTransparency());
    // Opaque pixels are not enough: the layer holding them must also be visible and at full
    // opacity.
    opaque->activeLayer().opacity = 0.99;
    EXPECT_TRUE(opaque->hasTransparency());
    opaque->activeLayer().opacity = 1;
    opaque->activeLayer().visible = false;
    EXPECT_TRUE(opaque->hasTransparency());
    opaque->activeLayer().visible = true;
    // Clear floating content over an opaque layer lets nothing through, so the answer stays no.
    opaque->floating = FloatingSelection{TestImages::filled(2, 2, Qt::transparent), QRectF(1, 1, 2, 2), {}, false, {}};
    EXPECT_FALSE(opaque->hasTransparency());

    auto half = modelOf(TestImages::filled(4, 4, QColor(255, 0, 0, 128)));
    const auto c = half->colorAt(0.9, 0.9);
    ASSERT_TRUE(c);
    // Colours come back unpremultiplied: red is 1.0 at half alpha, not 0.5.
    EXPECT_NEAR(c->redF(), 1.0, 0.01);
    EXPECT_NEAR(c->greenF(), 0.0, 0.01);
    EXPECT_NEAR(c->alphaF(), 0.5, 0.01);
    // The valid range is from 0 up to but not including the size. −0.5 is the telling case, as
    // truncating it to 0 would wrongly hit the first pixel, and NaN has to be refused as well.
    for (QPointF p : {QPointF(4, 0), QPointF(0, 4), QPointF(-0.5, 0), QPointF(qQNaN(), 1)})
        EXPECT_FALSE(half->colorAt(p.x(), p.y()));
    auto clear = CanvasModel::blank(3, 3);
    const auto none = clear->colorAt(1, 1);
    // A fully clear pixel inside the canvas is still an answer, with alpha 0, unlike a point
    // outside, which gives none.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->alphaF(), 0);
    EXPECT_EQ(none->redF(), 0);
}

TEST(CanvasModel, LayerQuestions)
{
    auto model = CanvasModel::blank(4, 4);
    EXPECT_FALSE(model->canCombineDown());
    model->insertLayerAboveActive(Layer::blank(QStringLiteral("Top"), 4, 4));
    EXPECT_EQ(model->activeIndex(), 1);
    EXPECT_TRUE(model->canCombineDown());
    model->layers[0]->visible = false;
    // Combining down needs a visible layer underneath, not just any layer.
    EXPECT_FALSE(model->canCombineDown());
    EXPECT_EQ(model->visibleLayerCount(), 1);
    model->setCheckedLayers({model->layers[0]->id, model->layers[1]->id, QUuid::createUuid()});
    // The hidden layer and the unknown id are both left out, so index 1 remains.
    EXPECT_EQ(model->checkedLayerIndices(), QList<int>{1});
    EXPECT_TRUE(model->hasSeveralLayers());

    auto single = CanvasModel::blank(4, 4);
    EXPECT_FALSE(single->hasSeveralLayers());
    // The active frame keeps its single layer. A second frame with two entries is enough to turn
    // the answer, so the question covers the whole set of frames.
    Frame other = single->framesWithLiveLayers().first();
    other.id = QUuid::createUuid();
    other.layers.append(other.layers.first());
    single->frames.append(other);
    EXPECT_TRUE(single->hasSeveralLayers());
}

TEST(CanvasModel, FloatingSelectionDrawsAtActiveLayerOpacityUnderLayersAbove)
{
    auto model = modelOf(TestImages::filled(4, 4, Qt::white));
    model->activeLayer().opacity = 0.5;
    model->floating = FloatingSelection{TestImages::filled(4, 4, Qt::black), QRectF(0, 0, 4, 4), {}, false, {}};
    // White at 0.5, then the black floating content at the same 0.5 over it.
    const QColor c = TestImages::pixel(model->flatten(true), 1, 1);
    // Alpha is 0.5 + 0.5 × 0.5 = 0.75, or 191. White's premultiplied share drops to 0.25, and 0.25
    // / 0.75 is a third, so red reads 85.
    EXPECT_NEAR(c.alpha(), 191, 2);
    EXPECT_NEAR(c.red(), 85, 3);
    // With floating content left out, the half-opaque white layer reads as full white again.
    EXPECT_EQ(TestImages::pixel(model->flatten(false), 1, 1).red(), 255);
}
