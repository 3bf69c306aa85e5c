/*
 * Drives a canvas model through its selection, floating-content and clipboard commands and checks
 * the pixels, objects, undo step names and edit count that result. A test typically selects an
 * area, lifts or pastes content into the model's floating slot, shifts or deletes it, then drops
 * or undoes it. Canvas rectangles have y pointing up while images are read by memory row from the
 * top, so canvas row y of an image of height h is row h - 1 - y. Since harness, model and undo
 * stack share state, the order of calls inside a test matters.
 */
#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainterPath>

namespace {

QPainterPath rect(QRectF r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

// The result of fromPath is dereferenced unchecked, so the rectangle has to cover part of the
// model's canvas; one lying wholly outside gives no selection to dereference.
Selection selectionOf(const CanvasModel &m, QRectF r, bool antialias = false)
{
    return *Selection::fromPath(rect(r), antialias, m.width, m.height);
}

MarkObject text(QPointF at)
{
    // Only the tool, string, anchor and colour are set; everything else, font settings included,
    // keeps the defaults of MarkObject.
    MarkObject o;
    o.tool = Tool::text;
    o.text = QStringLiteral("Hello");
    o.a = at;
    o.left = hexString(Qt::black);
    return o;
}

// Pixels of `image` (memory rows) with any coverage.
int paintedPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += TestImages::pixel(image, x, y).alpha() > 0;
    return n;
}

} // namespace

TEST(SelectionCommands, StepsAreDiscardable)
{
    ModelHarness h(CanvasModel::blank(20, 20));
    // Taken before the call to show that deselecting with nothing selected is a true no-op: no
    // undo step and no new layers revision.
    const int revision = h.model->layersRevision();
    h.model->deselect();
    EXPECT_FALSE(h.undo.canUndo());
    EXPECT_EQ(h.model->layersRevision(), revision);

    // No selection inverts to the whole canvas, and inverting that leaves nothing. The model then
    // holds no selection at all rather than one with an empty mask, yet the command still
    // registers its step.
    h.model->invertSelection();
    ASSERT_TRUE(h.model->selection);
    EXPECT_EQ(h.model->selection->bounds, QRectF(0, 0, 20, 20));
    h.model->invertSelection();
    EXPECT_FALSE(h.model->selection);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Invert Selection"));

    h.model->applySelection(selectionOf(*h.model, {2, 2, 5, 5}), SelectionMode::replace, QStringLiteral("Select"));
    // The subtracted square 0..10 swallows the selected 2..7 completely, so the selection
    // disappears. This is still a step of its own, and undoing it has to restore the earlier
    // bounds.
    h.model->applySelection(selectionOf(*h.model, {0, 0, 10, 10}), SelectionMode::subtract, QStringLiteral("Select"));
    EXPECT_FALSE(h.model->selection);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Select"));
    h.undo.undo();
    ASSERT_TRUE(h.model->selection);
    EXPECT_EQ(h.model->selection->bounds, QRectF(2, 2, 5, 5));
    // Selecting, inverting and undoing are undoable but leave the pixels alone, so none of them
    // may count as an edit of the document.
    EXPECT_EQ(h.edits, 0);

    // Adding onto a path selection gives a traced outline.
    const QPainterPath added = rect({8, 8, 3, 3});
    h.model->applySelection(*Selection::fromPath(added, false, 20, 20), SelectionMode::add, QStringLiteral("Select"));
    EXPECT_NE(h.model->selection->outline, added);
    // The union runs from 2 to 11 on both axes, 2..7 joined with 8..11, hence a size of 9 even
    // though column 7 and row 7 between the squares are not selected.
    EXPECT_EQ(h.model->selection->bounds, QRectF(2, 2, 9, 9));
}

TEST(SelectionCommands, DeselectWhileFloatingMakesTwoSteps)
{
    ModelHarness h(CanvasModel::blank(20, 20, QColor(Qt::red)));
    h.model->applySelection(selectionOf(*h.model, {2, 2, 4, 4}), SelectionMode::replace, QStringLiteral("Select"));
    h.model->liftSelection(false);
    ASSERT_TRUE(h.model->floating);
    h.model->floating->rect.translate(10, 0);
    // Reset after the lift, so that the count below holds only what deselect itself causes: the
    // drop edits the layer, the deselection does not.
    h.edits = 0;
    h.model->deselect();
    EXPECT_FALSE(h.model->floating);
    EXPECT_FALSE(h.model->selection);
    EXPECT_EQ(h.edits, 1);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Deselect"));
    // One undo takes back only the deselection. The content stays dropped, and the selection that
    // returns lies where it was dropped, x 2 + 10 = 12, not where it was lifted.
    h.undo.undo();
    ASSERT_TRUE(h.model->selection);
    EXPECT_EQ(h.model->selection->bounds, QRectF(12, 2, 4, 4));
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Drop Selection"));
}

// With nothing selected, starting a move lifts the whole layer. Objects travel as objects here
// instead of being baked, and the layer is left empty until the drop.
TEST(FloatingSelection, MoveLayerFloatsEverythingAndLeavesNoSelection)
{
    ModelHarness h(CanvasModel::blank(30, 30, QColor(Qt::blue)));
    const MarkObject o = filledBox({5, 5, 4, 4}, Qt::red);
    h.model->activeLayer().objects = {o};
    h.model->startMovingSelection();
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Move Layer"));
    ASSERT_TRUE(h.model->floating);
    EXPECT_TRUE(h.model->floating->isWholeLayer);
    EXPECT_EQ(h.model->floating->objects.size(), 1);
    EXPECT_TRUE(h.model->activeLayer().objects.isEmpty());
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 15, 15).alpha(), 0);
    // Shifting the rectangle by 3 moves the pixels and the object together: the box's x goes from
    // 5 to 8, and columns 0 to 2 of the layer are left transparent. That is why column 1 is
    // checked as clear and column 4 as blue.
    h.model->floating->rect.translate(3, 0);
    h.model->dropSelection();
    EXPECT_FALSE(h.model->selection);
    ASSERT_EQ(h.model->activeLayer().objects.size(), 1);
    EXPECT_EQ(h.model->activeLayer().objects[0].a, QPointF(8, 5));
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 1, 15).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 4, 15), QColor(Qt::blue));
}

// An object touched by the selection is turned into pixels before the lift, while one outside it
// stays an object in the layer. Both kinds of lift must do this; they differ only in whether the
// layer keeps its pixels.
TEST(FloatingSelection, LiftingBakesTouchingObjectsAndCarriesOnlyPixels)
{
    for (bool asCopy : {false, true}) {
        ModelHarness h(CanvasModel::blank(30, 30));
        // The selection 0..10 touches the first box and misses the second at 20..24, so exactly
        // one object remains afterwards.
        h.model->activeLayer().objects = {filledBox({2, 2, 6, 6}, Qt::red), filledBox({20, 20, 4, 4}, Qt::green)};
        h.model->applySelection(selectionOf(*h.model, {0, 0, 10, 10}), SelectionMode::replace, QStringLiteral("Select"));
        h.model->liftSelection(asCopy);
        ASSERT_TRUE(h.model->floating);
        EXPECT_TRUE(h.model->floating->objects.isEmpty());
        ASSERT_EQ(h.model->activeLayer().objects.size(), 1) << asCopy;
        EXPECT_EQ(TestImages::pixel(h.model->floating->image, 4, 5), QColor(Qt::red));
        // Row 25 of a 30-row image is canvas row 30 - 1 - 25 = 4, inside the baked red box. In the
        // 10-row floating image the same canvas row is memory row 5, as read above.
        const int alpha = TestImages::pixel(h.model->activeLayer().pixelImage(), 4, 25).alpha();
        EXPECT_EQ(alpha, asCopy ? 255 : 0) << asCopy;
    }
}

TEST(FloatingSelection, LiftingOverATextObjectBakesTheText)
{
    for (bool asCopy : {false, true}) {
        ModelHarness h(CanvasModel::blank(120, 80));
        const MarkObject t = text(QPointF(10, 60));
        h.model->activeLayer().objects = {t};
        const QRectF drawn = t.paintedBounds();
        // Stops here if the text would draw nothing, because the pixel counts below would then
        // fail for a reason unrelated to lifting.
        ASSERT_FALSE(drawn.isEmpty());
        h.model->applySelection(selectionOf(*h.model, {0, 0, 120, 80}), SelectionMode::replace, QStringLiteral("Select"));
        h.model->liftSelection(asCopy);
        ASSERT_TRUE(h.model->floating);
        EXPECT_TRUE(h.model->floating->objects.isEmpty()) << asCopy;
        EXPECT_TRUE(h.model->activeLayer().objects.isEmpty()) << asCopy;
        // The letters are pixels of the floating image now; a copy leaves them in the layer too.
        EXPECT_GT(paintedPixels(h.model->floating->image), 20) << asCopy;
        // Comparing the boolean with asCopy checks both cases in one line: a copy must leave the
        // letters in the layer, a plain lift must not.
        EXPECT_EQ(paintedPixels(h.model->activeLayer().pixelImage()) > 20, asCopy) << asCopy;
    }
}

TEST(FloatingSelection, DeleteUnderAnAntialiasedSelectionKeepsItAndSoftensTheEdge)
{
    ModelHarness h(CanvasModel::blank(40, 40, QColor(Qt::black)));
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(5, 5, 30, 30));
    h.model->applySelection(*Selection::fromPath(ellipse, true, 40, 40), SelectionMode::replace, QStringLiteral("Select"));
    // Deleting removes each pixel in proportion to the mask: the centre goes completely, the
    // corner outside the ellipse stays opaque, and rim pixels end up in between. The selection
    // itself survives the delete.
    h.model->deleteSelection(QStringLiteral("Delete"));
    ASSERT_TRUE(h.model->selection);
    const QImage px = h.model->activeLayer().pixelImage();
    EXPECT_EQ(TestImages::pixel(px, 20, 20).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(px, 1, 1).alpha(), 255);
    int partial = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int a = TestImages::pixel(px, x, y).alpha();
            partial += a > 0 && a < 255;
        }
    // A mask cut off at a hard threshold would leave no pixel strictly between 0 and 255. The
    // exact number depends on the rasterizer, so only a lower bound is checked.
    EXPECT_GT(partial, 10);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Delete"));
}

TEST(FloatingSelection, LiftAndCopyUnderAnAntialiasedSelectionSplitTheEdgeByCoverage)
{
    ModelHarness h(CanvasModel::blank(40, 40, QColor(Qt::black)));
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(5, 5, 30, 30));
    h.model->applySelection(*Selection::fromPath(ellipse, true, 40, 40), SelectionMode::replace, QStringLiteral("Select"));
    // Mask, bounds and copied image are all taken before the lift, which clears pixels from the
    // layer and would change what a later copy sees.
    const QImage mask = h.model->selection->mask;
    const QRectF bounds = h.model->selection->bounds;
    const QImage copied = h.model->selectionImage(false);
    h.model->liftSelection(false);
    ASSERT_TRUE(h.model->floating);
    const QImage lifted = h.model->floating->image;
    const QImage left = h.model->activeLayer().pixelImage();
    ASSERT_EQ(lifted.size(), bounds.size().toSize());
    ASSERT_EQ(copied.size(), lifted.size());
    // Every pixel of the bounds: the lifted part takes the mask's coverage, the layer keeps the
    // rest, so together they make the opaque original; edge pixels are partial on both sides.
    int partial = 0;
    for (int j = 0; j < lifted.height(); ++j)
        for (int i = 0; i < lifted.width(); ++i) {
            // Turns a position in the lifted image into one in the canvas-sized mask. The bounds
            // measure y from the bottom, so their top memory row is 40 - y - height; for bounds of
            // 5, 5, 30, 30 that is 40 - 5 - 30 = 5, and row j of the image is row 5 + j.
            const int x = int(bounds.x()) + i, row = 40 - int(bounds.y()) - lifted.height() + j;
            const int coverage = mask.constScanLine(row)[x];
            const int up = TestImages::pixel(lifted, i, j).alpha();
            const int down = TestImages::pixel(left, x, row).alpha();
            EXPECT_NEAR(up, coverage, 1) << i << "," << j;
            // Each side may be off by 1 from rounding, so the sum is allowed to miss 255 by 2.
            EXPECT_NEAR(up + down, 255, 2) << i << "," << j;
            EXPECT_EQ(TestImages::pixel(copied, i, j).alpha(), up) << i << "," << j;
            partial += up > 0 && up < 255;
        }
    EXPECT_GT(partial, 10);
}

// Deleting while content floats throws that content away instead of dropping it first, and the
// selection it came from stays in place. The delete is one step, so a single undo makes the
// content float again.
TEST(FloatingSelection, DeletingFloatingContentDiscardsItAndUndoBringsItBack)
{
    ModelHarness h(CanvasModel::blank(20, 20, QColor(Qt::red)));
    h.model->applySelection(selectionOf(*h.model, {0, 0, 5, 5}), SelectionMode::replace, QStringLiteral("Select"));
    h.model->startMovingSelection();
    h.model->deleteSelection(QStringLiteral("Delete"));
    EXPECT_FALSE(h.model->floating);
    ASSERT_TRUE(h.model->selection);
    EXPECT_EQ(h.model->selection->bounds, QRectF(0, 0, 5, 5));
    h.undo.undo();
    EXPECT_TRUE(h.model->floating);
}

TEST(FloatingSelection, SettledSnapshotHoldsTheFloatingPixels)
{
    ModelHarness h(CanvasModel::blank(20, 20));
    // Set directly rather than by lifting, so the layer beneath has no green pixels of its own,
    // and any found in the snapshot must come from the floating image.
    h.model->floating = FloatingSelection{TestImages::filled(4, 4, Qt::green), QRectF(2, 2, 4, 4),
                                          rect({0, 0, 4, 4}), false, {}};
    // The snapshot merges the floating pixels into its own copy of the layer. The model must come
    // out unchanged: still floating, with the same spot of its layer still transparent.
    const CanvasSnapshot settled = h.model->settledSnapshot();
    EXPECT_TRUE(h.model->floating);
    EXPECT_FALSE(settled.floating);
    EXPECT_FALSE(settled.selection);
    const QImage px = settled.frames[0].layers[0].pixels;
    EXPECT_EQ(TestImages::pixel(px, 3, 20 - 3), QColor(Qt::green));
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 3, 17).alpha(), 0);
}

TEST(FloatingSelection, TurnsAndFlips)
{
    const QImage image = TestImages::asymmetric(30, 10);
    const FloatingSelection f{image, QRectF(100, 100, 30, 10), rect({0, 0, 30, 10}), false, {}};
    const FloatingSelection q = f.rotatedOrFlipped(0);
    // A quarter turn swaps width and height about a fixed centre. The centre is (115, 105), so a
    // 10 by 30 rectangle starts at 115 - 5 = 110 and 105 - 15 = 90.
    EXPECT_EQ(q.rect, QRectF(110, 90, 10, 30));
    EXPECT_EQ(q.image.size(), QSize(10, 30));
    // Clockwise: the old top-left (marker pixel) goes to the top-right.
    EXPECT_EQ(TestImages::pixel(q.image, 9, 0), QColor(Qt::white));
    EXPECT_EQ(q.outline.boundingRect(), QRectF(0, 0, 10, 30));
    // Code 1 turns the other way and must undo code 0. By where the marker lands below, 2 is a
    // half turn, 3 mirrors left to right and 4 mirrors top to bottom; the half turn keeps the
    // rectangle as it was.
    const FloatingSelection back = q.rotatedOrFlipped(1);
    EXPECT_TRUE(TestImages::imagesNear(back.image, image));
    EXPECT_EQ(TestImages::pixel(f.rotatedOrFlipped(3).image, 29, 0), QColor(Qt::white));
    EXPECT_EQ(TestImages::pixel(f.rotatedOrFlipped(4).image, 0, 9), QColor(Qt::white));
    EXPECT_EQ(TestImages::pixel(f.rotatedOrFlipped(2).image, 29, 9), QColor(Qt::white));
    EXPECT_EQ(f.rotatedOrFlipped(2).rect, f.rect);
}

TEST(FloatingSelection, QuarterTurnFlattensATextObjectFirst)
{
    // Objects of a floating selection use the image's own coordinates, not the canvas's: the
    // anchor (2, 28) lies inside the 80 by 30 image although its rectangle starts at (100, 100).
    const MarkObject t = text(QPointF(2, 28));
    const FloatingSelection f{TestImages::filled(80, 30, Qt::transparent), QRectF(100, 100, 80, 30),
                              rect({0, 0, 80, 30}), false, {t}};
    const FloatingSelection q = f.rotatedOrFlipped(0);
    EXPECT_TRUE(q.objects.isEmpty());
    ASSERT_EQ(q.image.size(), QSize(30, 80));
    // The centre (140, 115) is kept: 140 - 15 = 125 and 115 - 40 = 75.
    EXPECT_EQ(q.rect, QRectF(125, 75, 30, 80));
    // The text was drawn into the image before it turned: the same letters, turned clockwise.
    const QImage flat = f.flattened().image;
    EXPECT_GT(paintedPixels(flat), 20);
    EXPECT_TRUE(TestImages::imagesNear(q.image, flat.transformed(QTransform().rotate(90))));
}

TEST(FloatingSelection, PlacedOutlineAndCommitOffCanvas)
{
    // The 30 by 10 image is shown at 60 by 20. The outline is stored in image units, so placing it
    // has to scale by 2 as well as move it by 100.
    const FloatingSelection f{TestImages::filled(30, 10, Qt::red), QRectF(100, 100, 60, 20), rect({0, 0, 30, 10}), false, {}};
    EXPECT_EQ(f.placedOutline().boundingRect(), QRectF(100, 100, 60, 20));

    ModelHarness h(CanvasModel::blank(50, 50));
    h.model->floating = f;
    h.model->dropSelection();
    // Put down entirely off the canvas: no selection, and the layer's pixels as they were.
    EXPECT_FALSE(h.model->selection);
    EXPECT_EQ(TestImages::pixel(h.model->activeLayer().pixelImage(), 49, 0).alpha(), 0);
}

TEST(Clipboard, CopiedImages)
{
    ModelHarness h(CanvasModel::blank(40, 30, QColor(Qt::white)));
    h.model->insertLayerAboveActive(Layer::blank(QStringLiteral("Top"), 40, 30));
    const MarkObject o = filledBox({5, 5, 10, 4}, Qt::red);
    h.model->activeLayer().objects = {o};

    // With no selection, no selected object and nothing floating, the copy covers the whole
    // canvas.
    const QImage whole = h.model->selectionImage(false);
    EXPECT_EQ(whole.size(), QSize(40, 30));
    EXPECT_EQ(TestImages::pixel(whole, 1, 1).alpha(), 0);  // the active layer only
    EXPECT_EQ(TestImages::pixel(whole, 6, 30 - 6), QColor(Qt::red));
    EXPECT_EQ(TestImages::pixel(h.model->selectionImage(true), 1, 1), QColor(Qt::white));

    h.model->applySelection(selectionOf(*h.model, {0, 0, 8, 8}), SelectionMode::replace, QStringLiteral("Select"));
    const QImage cut = h.model->selectionImage(true);
    EXPECT_EQ(cut.size(), QSize(8, 8));

    // A selected object takes precedence over the selection when only the active layer is copied,
    // so the result has the box's 10 by 4 size instead of 8 by 8.
    h.model->setSelectedObjectID(o.id);
    EXPECT_EQ(h.model->selectionImage(false).size(), QSize(10, 4));
    EXPECT_EQ(h.model->selectionImage(true).size(), QSize(8, 8));  // combined ignores objects

    h.model->selectObjects({});
    h.model->floating = FloatingSelection{TestImages::filled(30, 15, Qt::blue), QRectF(0, 0, 150, 75.5),
                                          rect({0, 0, 30, 15}), false, {}};
    // Floating content is copied at its placed size, not at the 30 by 15 of its image, and the
    // fractional height 75.5 becomes 76 whole rows.
    EXPECT_EQ(h.model->selectionImage(true).size(), QSize(150, 76));
}

TEST(Clipboard, PastingIntoASelectionFitsAndCentres)
{
    // Content too large is scaled by the smaller ratio, min(100 / 400, 100 / 200) = 0.25, giving
    // 100 by 50 centred at y 10 + 25 = 35. Smaller content is only centred, never enlarged: 40 by
    // 20 lands at 10 + 30 and 10 + 40.
    EXPECT_EQ(fitCentered(400, 200, QRectF(10, 10, 100, 100)), QRectF(10, 35, 100, 50));
    EXPECT_EQ(fitCentered(40, 20, QRectF(10, 10, 100, 100)), QRectF(40, 50, 40, 20));

    ModelHarness h(CanvasModel::blank(200, 200));
    h.model->applySelection(selectionOf(*h.model, {10, 10, 100, 100}), SelectionMode::replace, QStringLiteral("Select"));
    h.model->paste(TestImages::filled(400, 200, Qt::red), false, 0, 0);
    ASSERT_TRUE(h.model->floating);
    EXPECT_EQ(h.model->floating->rect, QRectF(10, 35, 100, 50));
    EXPECT_FALSE(h.model->selection);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Paste"));
}

TEST(Clipboard, PasteAsNewLayerAndUndo)
{
    ModelHarness h(CanvasModel::blank(50, 50));
    h.model->paste(TestImages::filled(10, 10, Qt::red), true, 5, 5);
    ASSERT_EQ(h.model->layers.size(), 2u);
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral("Pasted Layer"));
    EXPECT_EQ(h.model->activeIndex(), 1);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Paste as New Layer"));
    // A second paste first drops the floating one as its own step.
    h.model->paste(TestImages::filled(10, 10, Qt::green), false, 0, 0);
    // The stack now holds the new layer, the drop and the second paste. This undo removes the
    // paste and exposes the drop; the two further ones remove the drop and then the layer.
    h.undo.undo();
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Drop Selection"));
    h.undo.undo();
    h.undo.undo();
    EXPECT_EQ(h.model->layers.size(), 1u);

    CanvasModel::PlacementSettings settings{true, 1};
    // With the first setting true, an ordinary paste also gets a layer of its own, under a
    // different name from the explicit command's. The lambda captures by reference, so the model
    // reads the settings as they are when it asks.
    h.model->placementSettings = [&] { return settings; };
    h.model->paste(TestImages::filled(10, 10, Qt::red), false, 0, 0);
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral("Pasted 1"));
}
