/*
 * Runs the commands that add, copy, remove, reorder, combine and adjust the layers and frames of a
 * small canvas, and checks both the outcome and the undo steps. Layers are indexed from the bottom
 * up, and a layer command works on the active layer unless it is given an index. The active
 * frame's layers are edited through model->layers, so tests that compare whole frames read them
 * through framesWithLiveLayers. A call with nothing to change must leave the undo stack and the
 * harness's edits count as they were.
 */
#include "ModelFixtures.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const CanvasModel &m)
{
    QStringList out;
    for (const auto &l : m.layers)
        out << l->name;
    return out;
}

// A model with layers named as given (bottom first), each filled with its own colour.
std::unique_ptr<CanvasModel> layered(const QStringList &layerNames)
{
    auto model = CanvasModel::blank(8, 8);
    model->layers.front()->name = layerNames.first();
    for (int i = 1; i < layerNames.size(); ++i) {
        auto layer = Layer::blank(layerNames[i], 8, 8);
        // The inserted layer becomes the active one, so the next goes above it and the stack ends
        // up in the order of the list, with the last name active.
        model->insertLayerAboveActive(layer);
    }
    return model;
}

} // namespace

TEST(LayerCommands, NewLayerNames)
{
    struct Case { QStringList before; QString added; };
    // The number starts at the count of layers and moves up past names already taken: two layers
    // with "Layer 2" present give "Layer 3", while with "Layer 5" present "Layer 2" is free and is
    // used, although a higher number exists.
    const Case cases[] = {
        {{"Base Layer"}, "Layer 1"},
        {{"Base Layer", "Layer 2"}, "Layer 3"},
        {{"Base Layer", "Layer 5"}, "Layer 2"},
        {{"Layer 2", "Layer 3", "x"}, "Layer 4"},
    };
    for (const Case &c : cases) {
        auto model = layered(c.before);
        model->newLayer();
        EXPECT_EQ(model->activeLayer().name, c.added) << c.before.join(u',').toStdString();
    }
}

TEST(LayerCommands, DuplicateGivesFreshObjectIds)
{
    ModelHarness h(layered({"Layer 1 copy"}));
    MarkObject o;
    o.tool = Tool::arrow;
    h.model->activeLayer().objects = {o};
    h.model->duplicateLayer();
    // The suffix is added even to a name that already ends in it.
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral("Layer 1 copy copy"));
    ASSERT_EQ(h.model->activeLayer().objects.size(), 1);
    // Both the layer and its objects need new ids; with shared ids, the copy and the original
    // could not be told apart.
    EXPECT_NE(h.model->activeLayer().objects[0].id, o.id);
    EXPECT_NE(h.model->activeLayer().id, h.model->layers[0]->id);
}

TEST(LayerCommands, GuardsRegisterNothing)
{
    // With one layer there is nothing to delete, move past or combine with, the renames are empty
    // or unchanged, and there are no objects to turn into pixels. A single canUndo check at the
    // end covers the whole series.
    ModelHarness h(layered({"Base Layer"}));
    h.model->deleteLayer();
    h.model->moveLayer(true);
    h.model->moveLayer(false);
    h.model->combineAll();
    h.model->combineVisible();
    h.model->combineDown();
    h.model->renameLayer(QString(), 0);
    h.model->renameLayer(QStringLiteral("Base Layer"), 0);
    h.model->turnObjectsIntoPixels();
    h.model->reorderLayer(0, 0);
    EXPECT_FALSE(h.undo.canUndo());
    // Rename keeps the text exactly, spaces included.
    h.model->renameLayer(QStringLiteral(" Sky "), 0);
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral(" Sky "));
}

TEST(LayerCommands, DeleteAndMove)
{
    ModelHarness h(layered({"A", "B", "C"}));
    // Choosing a layer is not an edit, so it makes no undo step.
    h.model->selectLayer(0);
    EXPECT_FALSE(h.undo.canUndo());
    h.model->deleteLayer();
    EXPECT_EQ(names(*h.model), (QStringList{"B", "C"}));
    // The layer above the deleted one drops into its index and becomes active, here B at 0.
    EXPECT_EQ(h.model->activeIndex(), 0);
    h.model->moveLayer(true);
    EXPECT_EQ(names(*h.model), (QStringList{"C", "B"}));
    // The active index follows the moved layer, so B is still active at its new place.
    EXPECT_EQ(h.model->activeIndex(), 1);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Move Layer Up"));
    h.model->reorderLayer(1, 0);
    EXPECT_EQ(names(*h.model), (QStringList{"B", "C"}));
}

TEST(LayerCommands, Combining)
{
    {
        ModelHarness h(layered({"A", "B", "C", "D"}));
        h.model->selectLayer(2);
        // C is merged into the layer beneath it: the result keeps the lower name B and its index
        // 1, and D stays above.
        h.model->combineDown();
        EXPECT_EQ(names(*h.model), (QStringList{"A", "B", "D"}));
        EXPECT_EQ(h.model->activeIndex(), 1);
        EXPECT_EQ(h.model->activeLayer().opacity, 1);
    }
    {
        ModelHarness h(layered({"A", "H", "B", "C"}));
        h.model->layers[1]->visible = false;
        h.model->combineVisible();
        // The merged layer takes the name of the lowest visible layer, A, but the place of the
        // topmost, so the hidden H, which lay above A, is now below it.
        EXPECT_EQ(names(*h.model), (QStringList{"H", "A"}));
        EXPECT_EQ(h.model->activeIndex(), 1);
    }
    {
        ModelHarness h(layered({"A", "H"}));
        h.model->layers[1]->visible = false;
        h.model->layers[1]->backingForWriting().fill(Qt::red);
        // Writing through backingForWriting does not announce itself; this call gives the layer a
        // new version after its pixels have changed.
        h.model->layers[1]->pixelsDidChange();
        h.model->combineAll();
        EXPECT_EQ(names(*h.model), (QStringList{"Base Layer"}));
        // The hidden layer's red must not show up in the result: combining takes what is visible
        // and drops the rest, which undo then brings back.
        EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 2, 2).alpha(), 0);
        h.undo.undo();
        EXPECT_EQ(names(*h.model), (QStringList{"A", "H"}));
    }
}

TEST(LayerCommands, FadedLayersCombineWithTheirOpacity)
{
    ModelHarness h(layered({"A", "B"}));
    h.model->layers[1]->backingForWriting().fill(Qt::red);
    h.model->layers[1]->pixelsDidChange();
    h.model->layers[1]->opacity = 0.5;
    h.model->combineDown();
    // Half of 255 is 127.5, so either rounding is accepted. The fade has moved into the pixels.
    EXPECT_NEAR(TestImages::pixel(h.model->activeLayer().pixelImage(), 1, 1).alpha(), 128, 1);
}

// The live opacity setter the Layers tab calls on every slider movement: the opacity changes and
// the whole canvas redraws, and nothing else happens (no step, no revision, no edited mark), so
// that the one step the tab registers at the end of the drag is the drag's only step.
TEST(LayerCommands, LiveOpacityChangesOnlyTheOpacityAndTheDisplay)
{
    ModelHarness h(layered({"A", "B"}));
    std::vector<std::optional<QRectF>> shown;
    h.model->onDisplay = [&](std::optional<QRectF> rect) { shown.push_back(rect); };
    const int revision = h.model->layersRevision();
    // Holding a copy keeps the old pixels shared, so a write to the layer would have to detach and
    // would show as a different cacheKey below.
    const QImage pixels = h.model->layers[0]->pixelImage();
    const auto version = h.model->layers[0]->version();
    for (int step = 0; step <= 12; ++step)
        h.model->setLayerOpacityLive(0, 1.0 - step * 0.05);
    // 1.0 − 12 × 0.05 need not be exactly 0.4 in floating point, so the last value is set directly
    // to allow an exact comparison.
    h.model->setLayerOpacityLive(0, 0.4);
    EXPECT_EQ(h.model->layers[0]->opacity, 0.4);
    EXPECT_EQ(h.model->layers[1]->opacity, 1.0);
    EXPECT_FALSE(h.undo.canUndo());
    EXPECT_EQ(h.edits, 0);
    EXPECT_EQ(h.model->layersRevision(), revision);
    EXPECT_EQ(h.model->layers[0]->version(), version);
    EXPECT_EQ(h.model->layers[0]->pixelImage().cacheKey(), pixels.cacheKey());
    // 13 calls from the loop and one after it. The first sets 1.0 on a layer that is already
    // opaque, so a redraw is asked for even when the value stays the same.
    ASSERT_EQ(shown.size(), 14u);
    for (const auto &rect : shown)
        EXPECT_FALSE(rect.has_value());
    // An index that is no layer's changes nothing.
    h.model->setLayerOpacityLive(2, 0.1);
    h.model->setLayerOpacityLive(-1, 0.1);
    EXPECT_EQ(shown.size(), 14u);
}

TEST(LayerCommands, DropFirstLeavesTwoSteps)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    h.model->floating = FloatingSelection{TestImages::filled(2, 2, Qt::red), QRectF(1, 1, 2, 2), {}, false, {}};
    // Putting the floating selection down is a step of its own before the new layer. The first
    // undo removes the layer and leaves the piece in the pixels; the second lets it float again.
    h.model->newLayer();
    h.undo.undo();
    EXPECT_FALSE(h.model->floating);
    h.undo.undo();
    EXPECT_TRUE(h.model->floating);
}

TEST(FrameCommands, NewDuplicateDeleteMove)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    h.model->frames[0].delay = 0.5;
    h.model->addFrame(false);
    ASSERT_EQ(h.model->frames.size(), 2);
    EXPECT_EQ(h.model->activeFrame(), 1);
    // The new frame takes its delay from the frame that was active, not a default.
    EXPECT_EQ(h.model->frames[1].delay, 0.5);
    EXPECT_EQ(names(*h.model), QStringList{"Base Layer"});

    MarkObject o;
    h.model->activeLayer().objects = {o};
    h.model->addFrame(true);
    const Frame &dup = h.model->frames[2];
    // Taken as a copy, whereas dup refers into the model's own list and must not be used once the
    // frames are moved or deleted.
    const Frame src = h.model->framesWithLiveLayers()[1];
    EXPECT_NE(dup.layers[0].id, src.layers[0].id);
    EXPECT_NE(dup.layers[0].objects[0].id, o.id);
    // The pixels are shared until one of the two frames is written to, so duplicating a frame
    // allocates no new bitmap.
    EXPECT_EQ(dup.layers[0].pixels.cacheKey(), src.layers[0].pixels.cacheKey());

    // The new frame is active and already last, so it cannot move further on and no step is made.
    h.model->moveFrame(true);
    EXPECT_FALSE(h.undo.undoActionName() == QStringLiteral("Move Frame"));
    h.model->selectFrame(0);
    h.model->deleteFrame();
    // The frame after the deleted one takes over index 0 and is active.
    EXPECT_EQ(h.model->activeFrame(), 0);
    EXPECT_EQ(h.model->frames.size(), 2);
}

TEST(FrameCommands, EditsSurviveAddingAndSelectingFrames)
{
    ModelHarness h(CanvasModel::blank(10, 10));
    paintStep(*h.model, QRectF(0, 0, 10, 10), Qt::red);
    h.model->addFrame(false);
    h.model->selectFrame(0);
    // The red was painted while this frame was active; leaving the frame and coming back must
    // store the layers and load them again without loss.
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 5, 5), QColor(Qt::red));
    paintStep(*h.model, QRectF(0, 0, 10, 10), Qt::blue);
    h.model->selectNextFrame();
    EXPECT_EQ(h.model->activeFrame(), 1);
    // Stepping wraps around at both ends: next from the last frame, 1, gives 0, and previous from
    // 0 gives 1.
    h.model->selectNextFrame();
    EXPECT_EQ(h.model->activeFrame(), 0);
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 5, 5), QColor(Qt::blue));
    h.model->selectPreviousFrame();
    EXPECT_EQ(h.model->activeFrame(), 1);
}

TEST(FrameCommands, DelaysAndLoopCount)
{
    ModelHarness h(CanvasModel::blank(4, 4));
    h.model->addFrame(false);
    h.model->addFrame(false);
    // Delays are held between 0.02 and 60 seconds, so 0.01 and 75 end at the nearer bound. The
    // second argument chooses between this frame and the whole list.
    h.model->setFrameDelay(0, false, 0.01);
    EXPECT_EQ(h.model->frames[0].delay, 0.02);
    h.model->setFrameDelay(0, false, 75);
    EXPECT_EQ(h.model->frames[0].delay, 60);
    h.model->setFrameDelay(0, true, 0.02);
    for (const Frame &f : h.model->frames)
        EXPECT_EQ(f.delay, 0.02);
    const int steps = h.edits;
    h.model->setFrameDelay(0, true, 0.02);
    // NaN fails every comparison, so limiting it to a range would not catch it; it has to be
    // turned away without an edit.
    h.model->setFrameDelay(0, true, qQNaN());
    EXPECT_EQ(h.edits, steps);

    h.model->setLoopCount(3);
    EXPECT_EQ(h.model->loopCount(), 3);
    h.model->setLoopCount(-1);
    EXPECT_EQ(h.model->loopCount(), 0);
    const int afterLoop = h.edits;
    h.model->setLoopCount(-5);  // clamps to the current 0: no step
    EXPECT_EQ(h.edits, afterLoop);
}

TEST(FrameCommands, CombineInEveryFrame)
{
    ModelHarness h(CanvasModel::blank(4, 4));
    h.model->addFrame(false);
    h.model->newLayer();
    h.model->addFrame(false);
    // The active frame has a single layer here and the answer comes from frame 1, so the check
    // must look beyond the active frame.
    EXPECT_TRUE(h.model->hasSeveralLayers());
    h.model->combineEveryFrame();
    for (const Frame &f : h.model->framesWithLiveLayers())
        EXPECT_EQ(f.layers.size(), 1);
    h.undo.undo();
    EXPECT_EQ(h.model->frames[1].layers.size(), 2);
}

TEST(FrameCommands, CombineInEveryFrameTouchesOnlyFramesWithSeveralLayers)
{
    // Frame 0: one layer with an object and hidden; frame 1: two layers; frame 2 (active): two.
    ModelHarness h(CanvasModel::blank(6, 6));
    MarkObject o;
    o.tool = Tool::arrow;
    h.model->activeLayer().objects = {o};
    // A hidden layer drops out of a combine, so if frame 0 were combined like the others, its
    // content would be lost.
    h.model->activeLayer().visible = false;
    h.model->addFrame(false);
    h.model->newLayer();
    h.model->addFrame(false);
    h.model->newLayer();
    const QList<Frame> original = h.model->framesWithLiveLayers();
    h.model->combineEveryFrame();
    const QList<Frame> combined = h.model->framesWithLiveLayers();
    EXPECT_EQ(combined[0].layers, original[0].layers);  // left alone, object and hidden state kept
    for (int f : {1, 2}) {
        ASSERT_EQ(combined[f].layers.size(), 1) << f;
        EXPECT_EQ(combined[f].layers[0].name, QStringLiteral("Base Layer"));
        // Combining replaces the layers inside a frame but not the frame itself, which keeps its
        // id.
        EXPECT_EQ(combined[f].id, original[f].id);
    }
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Combine in Every Frame"));
    h.undo.undo();
    const QList<Frame> restored = h.model->framesWithLiveLayers();
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(restored[f].layers.size(), original[f].layers.size()) << f;
        // Undo must bring back the very same layers, with their ids, and not lookalikes under new
        // ones.
        for (int i = 0; i < restored[f].layers.size(); ++i)
            EXPECT_EQ(restored[f].layers[i].id, original[f].layers[i].id) << f;
    }
}
