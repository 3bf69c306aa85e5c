// The object tools through real gestures: shapes dragged out and placed or painted at the
// release, stamps, step markers, loupes, and placing new objects as objects or as pixels.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QSignalSpy>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// Plays mouse gestures on a canvas and checks the mark objects they make: during a drag through
// the pending object, afterwards through the layer's object list, its pixels and the undo steps. A
// new shape either joins the object list or is painted into the layer, depending on the Editable
// setting, a selection and a transparent colour, so tests often look in both places. Coordinates
// are picture pixels with y pointing up. A drag that a test does not finish with a release is
// ended with endLostDrag().
class CanvasObjectTools : public CanvasObjectFixture {};

// Both colours are the same, so the inside is the given colour whichever of the two the fill uses.
MarkObject filledBox(QRectF rect, QString color = QStringLiteral("#FF0000"))
{
    return MarkObject{.tool = Tool::rectangle, .a = rect.topLeft(), .b = rect.bottomRight(), .left = color,
                      .right = color, .size = 2, .style = ShapeStyle::fill};
}

// Returns a reference into the canvas's own state, so a caller that drags on and still wants the
// old object must copy it first.
const MarkObject &pendingObject(CanvasTestWindow &window)
{
    const std::optional<MarkObject> &object = CanvasViewProbe::pendingObject(window.canvas());
    // Records a failure but does not stop the test, which is why the missing case still needs
    // something to return.
    EXPECT_TRUE(object);
    // Static, so that the returned reference outlives this call.
    static const MarkObject none;
    return object ? *object : none;
}

// ---- Placing new objects --------------------------------------------------------------------

TEST_F(CanvasObjectTools, WithEditableOffANewRectangleBecomesPixelsThatOneUndoTakesAway)
{
    settings.setKeepsObjects(false);
    auto window = picture(Tool::rectangle);
    Layer &layer = window->model().activeLayer();
    // A deep copy, so painting into the layer later cannot change the image it is compared with.
    const QImage before = layer.backing().copy();
    StepLog steps(*window);
    window->canvas().placeObject(filledBox(QRectF(20, 20, 40, 30)));
    // An empty list together with a red pixel means the box went into the pixels instead of being
    // kept as an object.
    EXPECT_TRUE(layer.objects.isEmpty());
    EXPECT_TRUE(near(layerPixel(layer, 40, 35), Qt::red, 0));
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Rectangle"));
    window->undo().undo();
    // The active layer is fetched again after the undo instead of going through the reference
    // taken before it.
    EXPECT_TRUE(window->model().activeLayer().objects.isEmpty());
    EXPECT_EQ(window->model().activeLayer().backing(), before);
}

TEST_F(CanvasObjectTools, WithASelectionANewArrowIsPaintedByCoverageWhileAStepMarkerStaysAnObject)
{
    auto window = picture(Tool::arrow, 100, 20);
    settings.setSize(8);
    // The band is fully selected at x = 15, half selected at 45 and not at all at 80, so one arrow
    // along the picture crosses all three.
    window->model().selection = bandSelection(100, 20);
    StepLog steps(*window);
    window->drawThrough({{2, 10}, {98, 10}});
    Layer &layer = window->model().activeLayer();
    EXPECT_TRUE(layer.objects.isEmpty());
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Arrow"));
    EXPECT_TRUE(near(layerPixel(layer, 15, 10), Qt::black, 0));              // fully selected
    // Black at half coverage over white comes to about 128 in each channel.
    EXPECT_TRUE(near(layerPixel(layer, 45, 10), QColor(128, 128, 128), 2));  // half
    EXPECT_TRUE(near(layerPixel(layer, 80, 10), Qt::white, 0));              // outside
    // The line is 8 wide around y = 10 and so covers about 6 to 14; y = 1 lies beside it although
    // it is fully selected there.
    EXPECT_TRUE(near(layerPixel(layer, 15, 1), Qt::white, 0));               // beside the line

    settings.setTool(Tool::marker);
    runQueuedWork();
    // Set again so that a selection is certainly there when the marker is placed.
    window->model().selection = bandSelection(100, 20);
    // The click is at x = 80, outside the band: a selection neither paints the marker into the
    // pixels nor stops it from being placed.
    window->click({80, 10});
    ASSERT_EQ(layer.objects.size(), 1);
    EXPECT_EQ(layer.objects[0].tool, Tool::marker);
    EXPECT_EQ(layer.objects[0].a, QPointF(80, 10));
}

TEST_F(CanvasObjectTools, BubblesAndLoupesStayObjectsWhateverTheSettings)
{
    settings.setKeepsObjects(false);
    auto window = picture(Tool::move);
    // Editable is off and there is a selection, the two conditions that turn other shapes into
    // pixels.
    select(window->model(), QRectF(0, 0, 50, 50));
    MarkObject loupe{.tool = Tool::loupe, .a = QPointF(30, 30), .b = QPointF(120, 90), .size = 60};
    const MarkObject bubble = settings.makeBubble(Qt::black, Qt::white, QRectF(100, 20, 80, 40));
    for (const MarkObject &object : {loupe, bubble}) {
        SCOPED_TRACE(rawValue(object.tool).toStdString());
        window->canvas().placeObject(object);
        // The same id shows that the object itself was stored, not a new one made from it.
        EXPECT_EQ(window->model().activeLayer().objects.last().id, object.id);
        EXPECT_EQ(window->undo().undoActionName(), title(object.tool));
    }
}

TEST_F(CanvasObjectTools, APaintedObjectFirstTurnsTheObjectsItCoversIntoPixels)
{
    settings.setKeepsObjects(false);
    auto window = picture(Tool::rectangle);
    Layer &layer = window->model().activeLayer();
    // The first box covers 10 to 50 both ways and the new one covers x 40 to 80 and y 20 to 40, so
    // they overlap from x = 40 to 50. The second box is far from both.
    const MarkObject crossed = filledBox(QRectF(10, 10, 40, 40), QStringLiteral("#0000FF"));
    const MarkObject apart = filledBox(QRectF(150, 100, 20, 20), QStringLiteral("#0000FF"));
    layer.objects = {crossed, apart};
    layer.objectsDidChange();
    window->canvas().placeObject(filledBox(QRectF(40, 20, 40, 20)));
    // Only the covered object is turned into pixels. If it stayed an object, it would be drawn
    // above the new paint and hide it where they overlap.
    ASSERT_EQ(layer.objects.size(), 1);
    EXPECT_EQ(layer.objects[0].id, apart.id);
    EXPECT_TRUE(near(layerPixel(layer, 20, 30), Qt::blue, 0));  // the crossed box, in the pixels
    // x = 45 lies in the overlap, so red here shows the order: first the old box, then the new
    // one.
    EXPECT_TRUE(near(layerPixel(layer, 45, 30), Qt::red, 0));   // the new one on top of it
    // The untouched box is still an object, so the layer's own pixels under it stay white.
    EXPECT_TRUE(near(layerPixel(layer, 160, 110), Qt::white, 0));
}

TEST_F(CanvasObjectTools, APaintedObjectWithAShadowHasItsShadowUnderItsBody)
{
    // Placed directly, and drawn with the tool while "Editable" is off: the pixels show what the
    // preview showed.
    settings.setKeepsObjects(false);
    settings.setHasShadow(true);
    settings.setShadow(ObjectShadow{0, 10, 0.5});
    settings.setShapeStyle(ShapeStyle::fill);
    // Both colours are red, so the body is red whichever one the fill uses.
    settings.setPrimary(Qt::red);
    settings.setSecondary(Qt::red);
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged);
        auto window = picture(Tool::rectangle);
        // Both ways give the same box, from (40, 60) to (80, 100). The drag takes its shadow from
        // the settings by itself; the directly placed box gets it through styleNewObject(), as
        // filledBox() sets none.
        if (dragged)
            window->drawThrough({{40, 60}, {80, 100}});
        else
            window->canvas().placeObject(settings.styleNewObject(filledBox(QRectF(40, 60, 40, 40))));
        Layer &layer = window->model().activeLayer();
        EXPECT_TRUE(layer.objects.isEmpty());
        // The shadow lies 7 right and 7 down; the body covers it where they overlap.
        EXPECT_TRUE(near(layerPixel(layer, 78, 62), Qt::red, 0));
        // The shadow covers about x 47 to 87 and y 53 to 93, so (84, 56) is in the shadow but
        // right of the body, which ends at 80. Half-strength black over white gives 128.
        EXPECT_TRUE(near(layerPixel(layer, 84, 56), QColor(128, 128, 128), 3));
        // Above both the body, which ends at y = 100, and the shadow.
        EXPECT_TRUE(near(layerPixel(layer, 84, 105), Qt::white, 0));
    }
}

TEST_F(CanvasObjectTools, OnANewLayerOneUndoTakesAwayThePaintingAndItsLayer)
{
    settings.setKeepsObjects(false);
    settings.setAddsOnNewLayer(true);
    auto window = picture(Tool::rectangle);
    window->canvas().placeObject(filledBox(QRectF(20, 20, 40, 30)));
    // The active layer is now the added one; layers[0] is the original picture and must stay
    // white.
    ASSERT_EQ(window->model().layers.size(), 2u);
    Layer &added = window->model().activeLayer();
    EXPECT_EQ(added.name, QStringLiteral("Rectangle 1"));
    EXPECT_TRUE(near(layerPixel(added, 40, 35), Qt::red, 0));
    EXPECT_TRUE(near(layerPixel(*window->model().layers[0], 40, 35), Qt::white, 0));
    // One undo has to remove the paint and the layer together, or an empty layer would be left
    // behind.
    window->undo().undo();
    EXPECT_EQ(window->model().layers.size(), 1u);
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 40, 35), Qt::white, 0));
}

// ---- Shapes ---------------------------------------------------------------------------------

TEST_F(CanvasObjectTools, ShiftHoldsALineToMultiplesOf45Degrees)
{
    auto window = picture(Tool::line);
    settings.setSize(2);
    struct Case {
        double degrees;
        QPointF end;
    };
    // The length of 40 is kept and only the angle snaps: 30 degrees goes to 45, so each side is
    // 28.28 and the end rounds to (78, 78). 22 lies just under the halfway mark of 22.5 and goes
    // to 0; -70 is nearer to -90 than to -45.
    for (const Case c : {Case{30, {78, 78}}, Case{22, {90, 50}}, Case{-70, {50, 10}}}) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * std::numbers::pi / 180;
        window->press({50, 50});
        window->dragTo({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)}, Qt::ShiftModifier);
        EXPECT_EQ(pendingObject(*window).a, QPointF(50, 50));
        EXPECT_EQ(pendingObject(*window).b, c.end);
        // Ends the drag without a release, so the next case can press in the same window.
        window->canvas().endLostDrag();
    }
}

TEST_F(CanvasObjectTools, ShapeEndsAndBoxes)
{
    struct Case {
        Tool tool;
        double size;
        QPointF from, to;
        Qt::KeyboardModifiers modifiers;
        QPointF a, b;
    };
    // With width 3, 1.2 goes to 1.5 and 10.6 to 10.5; with width 4 they go to 1 and 11. With Alt,
    // a press at (10, 10) dragged to (14, 13) mirrors to (6, 7). Shift takes the longer side, so 4
    // by 2 becomes 4 by 4. Boxes store a as the smaller corner and b as the larger, even when
    // dragged leftwards, while lines keep the drag's direction.
    const Case cases[] = {
        // An odd width puts the ends on pixel centres, an even one on corners.
        {Tool::line, 3, {1.2, 1.7}, {10.6, 1.2}, Qt::NoModifier, {1.5, 1.5}, {10.5, 1.5}},
        {Tool::arrow, 4, {1.2, 1.7}, {10.6, 1.2}, Qt::NoModifier, {1, 2}, {11, 1}},
        // Alt draws from the centre; Shift squares.
        {Tool::rectangle, 2, {10, 10}, {14, 13}, Qt::AltModifier, {6, 7}, {14, 13}},
        {Tool::rectangle, 2, {10, 10}, {14, 12}, Qt::ShiftModifier | Qt::AltModifier, {6, 6}, {14, 14}},
        {Tool::ellipse, 2, {10, 10}, {14, 12}, Qt::ShiftModifier | Qt::AltModifier, {6, 6}, {14, 14}},
        {Tool::roundedRect, 2, {20.4, 20.6}, {10.2, 30.5}, Qt::NoModifier, {10, 21}, {20, 31}},
        {Tool::rectangle, 2, {20, 20}, {10, 25}, Qt::ShiftModifier, {10, 20}, {20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString());
        auto window = picture(c.tool);
        settings.setSize(c.size);
        window->press(c.from);
        window->dragTo(c.to, c.modifiers);
        // Read while the button is still down: this is the preview's object, not yet one in the
        // layer.
        const MarkObject &object = pendingObject(*window);
        EXPECT_EQ(object.tool, c.tool);
        EXPECT_EQ(object.a, c.a);
        EXPECT_EQ(object.b, c.b);
        EXPECT_EQ(object.size, c.size);
        EXPECT_EQ(object.left, QStringLiteral("#000000"));
        EXPECT_EQ(object.right, QStringLiteral("#FFFFFF"));
        window->release(c.to, c.modifiers);
    }
}

TEST_F(CanvasObjectTools, EachDragEventMakesAFreshObjectInTheSettingsStyle)
{
    settings.setShapeStyle(ShapeStyle::both);
    settings.setDashed(true);
    settings.setBackStyle(BackStyle::box);
    settings.setBack(Qt::yellow);
    auto window = picture(Tool::rectangle);
    window->press({10, 10}, Qt::MetaModifier);  // paints with the right colour
    window->dragTo({30, 30}, Qt::MetaModifier);
    // A copy, because the next drag event replaces the object in the canvas.
    const MarkObject first = pendingObject(*window);
    window->dragTo({40, 30}, Qt::MetaModifier);
    const MarkObject second = pendingObject(*window);
    // The object is rebuilt on every event instead of having its end moved, so its id changes too.
    EXPECT_NE(first.id, second.id);
    // Meta swaps the colours: white, the right one, is now on the left, and black on the right.
    EXPECT_EQ(second.left, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(second.right, QStringLiteral("#000000"));
    EXPECT_EQ(second.style, ShapeStyle::both);
    EXPECT_TRUE(second.dashed);
    ASSERT_TRUE(second.back);
    EXPECT_EQ(second.back->style, BackStyle::box);
    // What is drawn as the preview must be exactly what the object would draw, or the picture
    // would jump at the release.
    EXPECT_EQ(CanvasViewProbe::pending(window->canvas()), second.drawSpec());
    window->release({40, 30}, Qt::MetaModifier);
}

TEST_F(CanvasObjectTools, WhatAShapeReleaseLeaves)
{
    struct Case {
        const char *name;
        QColor primary;
        bool selection;
        bool objectKept;
        QColor onTheOutline;
    };
    // The last column is the layer's pixel on the left outline. It stays white when the object is
    // kept, because an object is not part of the layer's pixels.
    const Case cases[] = {
        {"editable", Qt::blue, false, true, Qt::white},
        // A fully transparent colour erases, so it is painted even while objects stay editable.
        {"transparent", Qt::transparent, false, false, Qt::transparent},
        {"selection", Qt::blue, true, false, Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setPrimary(c.primary);
        auto window = picture(Tool::rectangle);
        settings.setSize(4);
        // The selection ends at x = 30, so it contains the left outline at 20 but not the right
        // one at 60.
        if (c.selection)
            select(window->model(), QRectF(0, 0, 30, 150));
        // Created after the selection is made, so that only the release can add to the count.
        StepLog steps(*window);
        window->drawThrough({{20, 20}, {60, 60}});
        Layer &layer = window->model().activeLayer();
        EXPECT_EQ(layer.objects.size(), c.objectKept ? 1 : 0);
        EXPECT_EQ(steps.count(), 1);
        EXPECT_EQ(steps.last(), QStringLiteral("Rectangle"));
        // The release must clear both the pending object and its drawing, or the preview would
        // stay over the result.
        EXPECT_FALSE(CanvasViewProbe::pendingObject(window->canvas()));
        EXPECT_FALSE(CanvasViewProbe::pending(window->canvas()));
        EXPECT_TRUE(near(layerPixel(layer, 20, 40), c.onTheOutline, 0));
        if (c.selection) {  // the right side lies outside the selection
            EXPECT_TRUE(near(layerPixel(layer, 60, 40), Qt::white, 0));
        }
    }
}

TEST_F(CanvasObjectTools, AShapeClickLeavesNothingAndALongDragRegistersOnlyAtTheRelease)
{
    auto window = picture(Tool::ellipse);
    StepLog steps(*window);
    // Without a drag the shape has no extent, so neither an object nor an undo step may come of
    // it.
    window->click({50, 50});
    EXPECT_FALSE(CanvasViewProbe::pending(window->canvas()));
    EXPECT_TRUE(window->model().activeLayer().objects.isEmpty());
    EXPECT_EQ(steps.count(), 0);

    window->press({10, 10});
    // 200 small moves end at 10 + 100 = 110 and 10 + 60 = 70, the point of the release below. None
    // of them may register a step of its own.
    for (int i = 1; i <= 200; ++i)
        window->dragTo({10 + i * 0.5, 10 + i * 0.3});
    EXPECT_EQ(steps.count(), 0);
    window->release({110, 70});
    EXPECT_EQ(steps.count(), 1);
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(window->model().activeLayer().objects[0].b, QPointF(110, 70));
}

// ---- Stamps ---------------------------------------------------------------------------------

TEST_F(CanvasObjectTools, AStampShowsNoPreviewForJittersWithinFourViewPoints)
{
    // The limit is in view points, so it has to hold on screen at either zoom. At zoom 4 one view
    // point is a quarter of a picture pixel.
    for (const double zoom : {1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        auto window = picture(Tool::stamp);
        settle(*window, zoom);
        const double unit = 1 / zoom;  // one view point
        window->press({50, 50});
        // Exactly 4 view points away still counts as a jitter.
        window->dragTo({50 + 4 * unit, 50});
        // The distance is measured along the diagonal: 2.8 both ways is about 3.96, just inside
        // the limit.
        window->dragTo({50 + 2.8 * unit, 50 + 2.8 * unit});
        EXPECT_FALSE(CanvasViewProbe::pendingObject(window->canvas()));
        window->dragTo({50 + 20 * unit, 50});
        EXPECT_TRUE(CanvasViewProbe::pendingObject(window->canvas()));
        // Once shown it follows, also back near the press.
        window->dragTo({50 + 3 * unit, 50});
        EXPECT_TRUE(CanvasViewProbe::pendingObject(window->canvas()));
        window->canvas().endLostDrag();
    }
}

TEST_F(CanvasObjectTools, AStampDraggedLeftAndDownGrowsFromThePressTowardsTheLowerLeft)
{
    auto window = picture(Tool::stamp);
    const double aspect = settings.stamp().aspect;
    window->press({100, 100});
    window->dragTo({70.4, 80.2});
    const MarkObject &stamp = pendingObject(*window);
    // The drag measures 30 by 20 once rounded. The box is the smallest one with the art's aspect
    // that covers both sides: with an aspect of 1 it would be 30 by 30, with 2 it would be 40 by
    // 20.
    const double w = std::round(std::max(30.0, 20 * aspect));
    const double h = std::round(std::max(20.0, 30 / aspect));
    // The press stays fixed as the upper right corner, and the lower left one moves with the
    // pointer.
    EXPECT_EQ(stamp.b, QPointF(100, 100));
    EXPECT_EQ(stamp.a, QPointF(100 - w, 100 - h));
    EXPECT_EQ(stamp.size, std::max(w, h));
    // The status shows the size of the box while it is still being dragged.
    EXPECT_EQ(window->status().selectionSize(), stamp.rect().size());
    // Shift leaves the box free.
    window->dragTo({70.4, 80.2}, Qt::ShiftModifier);
    // Without the aspect the corner is simply the rounded pointer position, 70.4 to 70 and 80.2 to
    // 80.
    EXPECT_EQ(pendingObject(*window).a, QPointF(70, 80));
    window->release({70.4, 80.2}, Qt::ShiftModifier);
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(window->model().activeLayer().objects[0].a, QPointF(70, 80));
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Stamp"));
}

TEST_F(CanvasObjectTools, AStampClickPlacesTheToolsSizeCentredOnTheClick)
{
    auto window = picture(Tool::stamp);
    settings.setSize(72);
    settings.setPrimary(Qt::transparent);  // a transparent colour stamps black
    window->click({100, 75});
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    const MarkObject &stamp = window->model().activeLayer().objects[0];
    const QRectF box = stamp.rect();
    // The tool's size sets the longer side; the shorter one follows from the art's aspect.
    EXPECT_EQ(std::max(box.width(), box.height()), 72);
    EXPECT_EQ(stamp.size, 72);
    // Centred as whole pixels allow.
    EXPECT_LE(std::abs(box.center().x() - 100), 0.5);
    EXPECT_LE(std::abs(box.center().y() - 75), 0.5);
    EXPECT_EQ(stamp.left, QStringLiteral("#000000"));
    ASSERT_TRUE(stamp.stamp);
    EXPECT_EQ(*stamp.stamp, settings.stamp());
}

TEST_F(CanvasObjectTools, AStampArtWithAnUnusableAspectDragsAFiniteBox)
{
    // An aspect of 0 would make 30 / aspect infinite, and 1e9 would make a drag 20 high 20 billion
    // wide, so such values cannot go into the box's sides as they are.
    for (const double aspect : {0.0, std::nan(""), 1e9}) {
        SCOPED_TRACE(aspect);
        StampArt art = settings.stamp();
        art.aspect = aspect;
        settings.setStamp(art);
        auto window = picture(Tool::stamp, 300, 300);
        window->press({100, 100});
        window->dragTo({130, 120});
        const MarkObject &stamp = pendingObject(*window);
        EXPECT_TRUE(std::isfinite(stamp.b.x()) && std::isfinite(stamp.b.y()));
        EXPECT_TRUE(std::isfinite(stamp.size));
        // The box must also keep a usable extent, at least 2 on each side, instead of collapsing
        // to nothing.
        EXPECT_GE(stamp.rect().width(), 2);
        EXPECT_GE(stamp.rect().height(), 2);
        window->canvas().endLostDrag();
    }
}

// ---- Step markers and loupes ----------------------------------------------------------------

TEST_F(CanvasObjectTools, TheNextStepMarkerCountsOnEveryLayerHiddenOnesIncluded)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        settings.setTool(Tool::marker);
        runQueuedWork();
        auto window = CanvasTestWindow::layered({TestImages::filled(200, 150, Qt::white),
                                                 TestImages::filled(200, 150, Qt::transparent)});
        settle(*window, 1);
        Layer &lower = *window->model().layers[0];
        lower.objects = {MarkObject{.tool = Tool::marker, .a = {20, 20}, .b = {20, 20}, .size = 32, .number = 4}};
        // A hidden layer still counts, so that showing it again does not bring up the same number
        // twice.
        lower.visible = !hidden;
        lower.objectsDidChange();
        Layer &upper = window->model().activeLayer();
        upper.objects = {MarkObject{.tool = Tool::marker, .a = {60, 20}, .b = {60, 20}, .size = 32, .number = 1}};
        upper.objectsDidChange();
        window->click({100.4, 80.6});
        ASSERT_EQ(upper.objects.size(), 2);
        const MarkObject &marker = upper.objects[1];
        // One more than the highest number in the whole picture, the 4 on the lower layer.
        // Counting the markers would give 3, and looking only at the active layer would give 2.
        EXPECT_EQ(marker.number, 5);
        // The click snaps to whole pixels, 100.4 to 100 and 80.6 to 81, and both points of a
        // marker are the same.
        EXPECT_EQ(marker.a, QPointF(100, 81));
        EXPECT_EQ(marker.b, QPointF(100, 81));
        EXPECT_EQ(marker.size, settings.size());
        // The marker is complete with the press; no drag is started that could move it.
        EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
        EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Step Marker"));
    }
}

TEST_F(CanvasObjectTools, StepMarkerColours)
{
    struct Case {
        const char *name;
        QColor primary;
        Qt::KeyboardModifiers modifiers;
        QString left, right;
    };
    // A transparent left colour is replaced by a fixed one, as a marker without a fill would be
    // hard to see. With Meta both colours come out green: left takes the right colour, but right
    // is not swapped as it is for a rectangle.
    const Case cases[] = {
        {"plain", Qt::red, Qt::NoModifier, QStringLiteral("#FF0000"), QStringLiteral("#00FF00")},
        {"transparent", Qt::transparent, Qt::NoModifier, QStringLiteral("#0B8F89"), QStringLiteral("#00FF00")},
        // The right colour is always the right colour, also when the press paints with it.
        {"Meta", Qt::red, Qt::MetaModifier, QStringLiteral("#00FF00"), QStringLiteral("#00FF00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setPrimary(c.primary);
        settings.setSecondary(Qt::green);
        // Turned off so that the check below can tell a fixed value from one taken from the
        // settings.
        settings.setAntialias(false);
        auto window = picture(Tool::marker);
        window->click({50, 50}, c.modifiers);
        ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
        const MarkObject &marker = window->model().activeLayer().objects[0];
        EXPECT_EQ(marker.left, c.left);
        EXPECT_EQ(marker.right, c.right);
        EXPECT_TRUE(marker.antialias);  // whatever the setting
        EXPECT_EQ(marker.style, ShapeStyle::outline);
    }
}

TEST_F(CanvasObjectTools, AMagnifierPressAddsTheLoupeOnTheToolsOwnLayer)
{
    settings.setAddsOnNewLayer(true);
    auto window = picture(Tool::loupe, 600, 400);
    // The checks that follow run before the release: the layer, the loupe and its picture already
    // exist at the press.
    window->press({100, 100});
    ASSERT_EQ(window->model().layers.size(), 2u);
    Layer &layer = window->model().activeLayer();
    EXPECT_EQ(layer.name, QStringLiteral("Magnifier 1"));
    ASSERT_EQ(layer.objects.size(), 1);
    EXPECT_TRUE(layer.objects[0].picture);
    EXPECT_EQ(layer.objects[0].magnify, settings.magnify());
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::NewLoupe>(window->canvas().drag()));
    window->release({100, 100});
    // The same tool use goes on the same layer.
    window->click({400, 300});
    EXPECT_EQ(window->model().layers.size(), 2u);
    EXPECT_EQ(window->model().activeLayer().objects.size(), 2);
}

TEST_F(CanvasObjectTools, DraggingALoupeMovesOnlyItsLensAndKeepsItsPicture)
{
    auto window = picture(Tool::loupe, 600, 400);
    window->press({100, 100});
    // A copy, since the drags below change the object in the layer.
    const MarkObject atPress = window->model().activeLayer().objects[0];
    window->dragTo({150.4, 130.6});
    window->dragTo({250.4, 170.6});
    const MarkObject &dragged = window->model().activeLayer().objects[0];
    EXPECT_EQ(dragged.a, QPointF(100, 100));
    // The lens centre follows the pointer and is rounded to whole pixels, 250.4 to 250 and 170.6
    // to 171.
    EXPECT_EQ(dragged.b, QPointF(250, 171));
    // What is magnified has not moved, so the picture made at the press is kept through the drag.
    EXPECT_EQ(dragged.picture, atPress.picture);
    // Starts counting after the press and the drags, so the one step seen is the one the release
    // registers.
    StepLog steps(*window);
    window->release({250.4, 170.6});
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Magnifier"));
    // Dropped at least half the source circle's diameter away: it stays there.
    EXPECT_EQ(window->model().activeLayer().objects[0].b, QPointF(250, 171));
    // The adding and the moving belong to the same step, so one undo removes the loupe entirely.
    window->undo().undo();
    EXPECT_TRUE(window->model().activeLayer().objects.isEmpty());
}

TEST_F(CanvasObjectTools, ALoupeLetGoNearWhatItMagnifiesMovesItsLensTowardsTheMiddle)
{
    settings.setTool(Tool::loupe);
    settings.setSize(140);
    struct Case {
        QPointF press, release, lens;
    };
    // The picture's middle is (300, 200). The lens goes 112 towards it on each axis, so 100
    // becomes 212 and 500 becomes 388. The last case counts from the press, not from the release:
    // 100 + 112 = 212 and 300 - 112 = 188.
    const Case cases[] = {
        {{100, 100}, {100, 100}, {212, 212}},
        {{500, 300}, {500, 300}, {388, 188}},
        {{300, 200}, {300, 200}, {412, 312}},   // exactly at the middle: right and up
        {{100, 300}, {110, 310}, {212, 188}},   // 14 from the press: less than 140 / 2 / 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press.x());
        auto window = picture(Tool::loupe, 600, 400);
        window->press(c.press);
        window->dragTo(c.release);
        window->release(c.release);
        const MarkObject &loupe = window->model().activeLayer().objects[0];
        // The magnified spot stays at the press even in the case where the pointer moved before
        // the release.
        EXPECT_EQ(loupe.a, c.press);
        EXPECT_EQ(loupe.b, c.lens);
    }
}

} // namespace
