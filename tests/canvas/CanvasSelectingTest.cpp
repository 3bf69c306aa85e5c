// The selection tools and the Move tool through real gestures: what a press chooses, outlines
// while dragging, moves and scales of the floating selection and of objects, the rubber band,
// and what each release leaves behind with its undo step.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CenteringClipView.h"
#include "panels/palette/Palette.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Plays mouse gestures on a small window and checks what the selection and Move tools make of
// them: the kind of drag after the press, the model during it, and the selection, layer pixels and
// undo step after the release. A test gets its window from picture(), puts a selection, a floating
// selection or objects into the model, then calls press, dragTo and release in that order. Undo
// steps are looked at only after runQueuedWork, since they are completed by queued work. Canvas
// points count y upwards from the bottom of the picture, so a larger y is higher up.
class CanvasSelecting : public CanvasToolFixture {
protected:
    // A red 200 × 150 picture at zoom 1 with the selection tool or Move tool given.
    std::unique_ptr<CanvasTestWindow> picture(Tool tool)
    {
        // The tool is chosen and its queued work done before the window exists, so the window
        // starts with the tool in place.
        settings.setTool(tool);
        settings.setSnaps(false);  // snapping has tests of its own
        runQueuedWork();
        return plain(200, 150, Qt::red);
    }
};

// A filled blue box that stands out on the red picture and can be pressed in its middle. The
// rectangle's smallest coordinates become `a` and its largest `b`.
MarkObject rectangleAt(QRectF rect, Tool tool = Tool::rectangle)
{
    return MarkObject{.tool = tool, .a = rect.topLeft(), .b = rect.bottomRight(), .left = QStringLiteral("#0000FF"),
                      .right = QStringLiteral("#0000FF"), .size = 2, .style = ShapeStyle::fill};
}

// `count` 20 × 20 boxes in a row along the bottom, 50 apart, put on the active layer.
QList<MarkObject> boxesInARow(CanvasModel &model, int count);

// Replaces the layer's whole list and then announces it, as a direct assignment tells nobody. This
// registers no undo step of its own in the tests that count them, because their spies are made
// afterwards.
void putObjects(CanvasModel &model, const QList<MarkObject> &objects)
{
    model.activeLayer().objects = objects;
    model.activeLayer().objectsDidChange();
}

// Box number i has its centre at 20 + 50 * i, 20: 20, 70 and 120 for three boxes. The returned
// list keeps the objects as they were placed, for comparing after a gesture and for their ids.
QList<MarkObject> boxesInARow(CanvasModel &model, int count)
{
    QList<MarkObject> boxes;
    for (int i = 0; i < count; ++i)
        boxes.append(rectangleAt(QRectF(10 + 50 * i, 10, 20, 20)));
    putObjects(model, boxes);
    return boxes;
}

// Keeps the order in which the model hands the objects out, and the tests compare that order too.
QList<QUuid> selectedIds(CanvasModel &model)
{
    QList<QUuid> ids;
    for (const MarkObject &object : model.selectedObjects())
        ids.append(object.id);
    return ids;
}

template <class State>
bool holds(CanvasView &canvas)
{
    // The drag is a variant whose type tells what the press has chosen, so this is asked between
    // press and release.
    return std::holds_alternative<State>(canvas.drag());
}

// Gives an empty rectangle when there is no outline, so a missing preview fails the comparison
// instead of reading an empty optional.
QRectF outlineBox(CanvasView &canvas)
{
    const std::optional<QPainterPath> &outline = CanvasViewProbe::previewOutline(canvas);
    return outline ? outline->boundingRect() : QRectF();
}

// ---- Drags ----------------------------------------------------------------------------------

TEST_F(CanvasSelecting, AMarqueeSquaresWithShiftOnlyWhenBegunWithoutIt)
{
    // `shifted` is the outline expected once Shift is down. Held from the press on, Shift means
    // adding to the selection and the box stays 30 × 10; pressed later, it makes a square of the
    // longer side, 30 × 30.
    struct Case {
        Qt::KeyboardModifiers atPress;
        QRectF shifted;
    };
    for (const Case c : {Case{Qt::NoModifier, QRectF(10, 10, 30, 30)}, Case{Qt::ShiftModifier, QRectF(10, 10, 30, 10)}}) {
        SCOPED_TRACE(int(c.atPress));
        auto window = picture(Tool::rectSelect);
        CanvasView &canvas = window->canvas();
        // The corners come out on whole pixels: 10.2, 9.8 becomes 10, 10 and 40.3, 20.1 becomes
        // 40, 20, which gives the 30 × 10 box.
        window->press({10.2, 9.8}, c.atPress);
        window->dragTo({40.3, 20.1}, c.atPress);
        EXPECT_EQ(outlineBox(canvas), QRectF(10, 10, 30, 10));
        // The pointer stays where it is and only the modifiers change, so any difference in the
        // outline comes from the key. The next move shows that letting go of it brings the plain
        // box back.
        window->dragTo({40.3, 20.1}, Qt::ShiftModifier);
        EXPECT_EQ(outlineBox(canvas), c.shifted);
        window->dragTo({40.3, 20.1}, c.atPress);
        EXPECT_EQ(outlineBox(canvas), QRectF(10, 10, 30, 10));
        window->release({40.3, 20.1});
    }
}

TEST_F(CanvasSelecting, AMarqueeStopsAtThePicturesEdgeShowsItsSizeAndRunsTheAnts)
{
    auto window = picture(Tool::ellipseSelect);
    CanvasView &canvas = window->canvas();
    EXPECT_FALSE(CanvasViewProbe::antsTimer(canvas).isActive());
    window->press({150, 100});
    // Far outside the 200 × 150 picture. The corner is held at 200, 150, which leaves 50 × 50 from
    // the press at 150, 100.
    window->dragTo({500, 400});
    EXPECT_EQ(outlineBox(canvas), QRectF(150, 100, 50, 50));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(50, 50));
    EXPECT_TRUE(CanvasViewProbe::antsTimer(canvas).isActive());
    window->release({500, 400});
    // The preview belongs to the drag and goes with it; the finished selection takes over.
    EXPECT_FALSE(CanvasViewProbe::previewOutline(canvas));
    ASSERT_TRUE(window->model().selection);
    EXPECT_EQ(window->model().selection->bounds, QRectF(150, 100, 50, 50));
    // Ellipse Select is antialiased: its edge has grey levels.
    const QImage &mask = window->model().selection->mask;
    // The mask is read in image rows from the top, so the selection's 100 to 150 from the bottom
    // of a 150 high picture are rows 0 to 49. One value strictly between 0 and 255 is enough, and
    // both loops stop there.
    bool grey = false;
    for (int x = 150; x < 200 && !grey; ++x)
        for (int y = 0; y < 50 && !grey; ++y) {
            const int v = TestImages::pixel(mask, x, y).red();
            grey = v > 0 && v < 255;
        }
    EXPECT_TRUE(grey);
}

TEST_F(CanvasSelecting, ALassoOutlinesItsRawPointsAndClosesThemAtTheRelease)
{
    auto window = picture(Tool::lasso);
    CanvasView &canvas = window->canvas();
    window->press({20.3, 20.7});
    window->dragTo({80.6, 20.2});
    window->dragTo({50.1, 70.9});
    const std::optional<QPainterPath> &outline = CanvasViewProbe::previewOutline(canvas);
    ASSERT_TRUE(outline);
    // One move-to and two line-tos. A closed outline would have a fourth element leading back to
    // the start.
    EXPECT_EQ(outline->elementCount(), 3);  // open while dragging
    // The points keep their fractions, unlike the corners of a marquee.
    EXPECT_EQ(QPointF(outline->elementAt(2)), QPointF(50.1, 70.9));
    window->release({50.1, 70.9});
    ASSERT_TRUE(window->model().selection);
    // The bounds are rounded outwards to whole pixels: 20.3 to 80.6 becomes 20 to 81, and 20.2 to
    // 70.9 becomes 20 to 71, hence 61 × 51.
    EXPECT_EQ(window->model().selection->bounds, QRectF(20, 20, 61, 51));
    runQueuedWork();
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Select"));
}

// ---- Presses with a floating selection -------------------------------------------------------

TEST_F(CanvasSelecting, WithTheMoveToolAPressAnywhereMovesTheFloatingSelectionAndItsHandlesWin)
{
    // Two gestures on the same floating selection. The first starts far away and still moves it;
    // the second starts on a handle and scales, although with this tool a press anywhere would
    // move.
    auto window = picture(Tool::move);
    CanvasView &canvas = window->canvas();
    CanvasModel &model = window->model();
    model.floating = floatingAt(QRectF(100, 100, 50, 30), Qt::blue);
    model.onSelectionChange();
    window->press({20.5, 20.5});  // far outside it
    EXPECT_TRUE(holds<CanvasDrag::MoveFloating>(canvas));
    window->dragTo({30.5, 25.5});
    EXPECT_EQ(model.floating->rect, QRectF(110, 105, 50, 30));
    window->release({30.5, 25.5});

    // Asked for after the move, as the handles have moved along. They are in view coordinates and
    // must be turned into canvas points for the press.
    const QPointF handle = canvas.canvasPoint(canvas.floatingHandleRects()[2].center());
    window->press(handle);
    // Points into the view's current drag, so it is used before the gesture goes on.
    const auto *resize = std::get_if<CanvasDrag::ResizeFloating>(&canvas.drag());
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->handle, 2);
    window->dragTo(handle + QPointF(20, 0));
    // Handle 2 is pulled right by 20 and not up or down: the width goes from 50 to 70, while the
    // left edge and the height stay.
    EXPECT_EQ(model.floating->rect, QRectF(110, 105, 70, 30));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(70, 30));
    window->release(handle + QPointF(20, 0));
    runQueuedWork();
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Scale Selection"));
}

TEST_F(CanvasSelecting, WithASelectionToolAPressOutsideDropsTheFloatingSelectionAndStartsAMarquee)
{
    auto window = picture(Tool::rectSelect);
    CanvasModel &model = window->model();
    model.floating = floatingAt(QRectF(100, 100, 50, 30), Qt::blue);
    model.onSelectionChange();
    // Created after the floating selection is in place, so that only what the press causes is
    // counted.
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    window->press({20.5, 20.5});
    // The drop happens at the press itself, and the same press already begins the new marquee.
    EXPECT_FALSE(model.floating);
    EXPECT_TRUE(holds<CanvasDrag::Marquee>(window->canvas()));
    runQueuedWork();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Drop Selection"));
    // The point 120, 110 lies inside the dropped rectangle. Blue there shows that the pixels went
    // into the layer and were not thrown away.
    EXPECT_TRUE(near(layerPixel(model.activeLayer(), 120, 110), Qt::blue, 0));
    window->release({20.5, 20.5});
}

// ---- Presses with a selection --------------------------------------------------------------

TEST_F(CanvasSelecting, ASelectionToolLiftsAndDragsInsideAddsWithShiftAndScalesOnTheOutline)
{
    // The same selection and the same pull of 30 to the right, begun in three ways; where the
    // press lands and whether Shift is down decide what happens.
    struct Case {
        const char *name;
        QPointF press;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"inside", {40.5, 40.5}, Qt::NoModifier},
                          {"shift inside", {40.5, 40.5}, Qt::ShiftModifier},
                          {"on the outline", {20.5, 40.5}, Qt::NoModifier}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::rectSelect);
        CanvasView &canvas = window->canvas();
        CanvasModel &model = window->model();
        select(model, QRectF(20, 20, 40, 40));
        window->press(c.press, c.modifiers);
        window->dragTo(c.press + QPointF(30, 0), c.modifiers);
        // Shift is looked at first, because that press is also inside the selection. Nothing may
        // be lifted then: the marquee only adds.
        if (c.modifiers & Qt::ShiftModifier) {
            const auto *marquee = std::get_if<CanvasDrag::Marquee>(&canvas.drag());
            ASSERT_TRUE(marquee);
            EXPECT_EQ(marquee->mode, SelectionMode::add);
            EXPECT_FALSE(model.floating);
        } else if (c.press.x() < 21) {
            // Reached by the press at 20.5, within a pixel of the left edge at 20; the plain
            // inside press at 40.5 goes to the last branch.
            const auto *resize = std::get_if<CanvasDrag::ResizeFloating>(&canvas.drag());
            ASSERT_TRUE(resize);
            EXPECT_EQ(resize->handle, 7);  // the left side's middle third
            // The left edge goes from 20 to 50 while the right one stays at 60, so of the width of
            // 40 only 10 is left.
            EXPECT_EQ(model.floating->rect, QRectF(50, 20, 10, 40));
        } else {
            ASSERT_TRUE(holds<CanvasDrag::MoveFloating>(canvas));
            EXPECT_EQ(model.floating->rect, QRectF(50, 20, 40, 40));
            EXPECT_EQ(layerPixel(model.activeLayer(), 30, 30).alpha(), 0);  // cut from the layer
        }
        window->release(c.press + QPointF(30, 0), c.modifiers);
    }
}

TEST_F(CanvasSelecting, TheMoveToolLiftsTheSelectionAnywhereAndAltMovesACopy)
{
    // With and without Alt the floating part moves alike. The difference is in the layer: a hole
    // where the selection was, or its pixels still there.
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt);
        auto window = picture(Tool::move);
        CanvasModel &model = window->model();
        select(model, QRectF(20, 20, 40, 40));
        const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
        window->press({150.5, 120.5}, modifiers);  // outside the selection
        ASSERT_TRUE(holds<CanvasDrag::MoveFloating>(window->canvas()));
        window->dragTo({170.5, 120.5}, modifiers);
        EXPECT_EQ(model.floating->rect, QRectF(40, 20, 40, 40));
        // The point lies in the old place of the selection. Alpha 0 means cut out, 255 means that
        // a copy was lifted.
        EXPECT_EQ(layerPixel(model.activeLayer(), 25, 30).alpha(), alt ? 255 : 0);
        window->release({170.5, 120.5}, modifiers);
        runQueuedWork();
        EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Move Selection"));
    }
}

TEST_F(CanvasSelecting, WithNothingHitAndNothingSelectedTheMoveToolMovesTheWholeLayer)
{
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt);
        auto window = picture(Tool::move);
        CanvasModel &model = window->model();
        // The press at 150.5, 120.5 is far from this object, and it is not selected, so the
        // gesture falls through to the layer as a whole.
        putObjects(model, {rectangleAt(QRectF(10, 10, 20, 20))});
        const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
        window->press({150.5, 120.5}, modifiers);
        // Checked before any movement: the press alone lifts the layer, its objects included.
        // Without Alt both the pixels and the objects leave the layer; with Alt they also stay
        // behind.
        ASSERT_TRUE(model.floating);
        EXPECT_TRUE(model.floating->isWholeLayer);
        EXPECT_EQ(model.floating->objects.size(), 1);
        EXPECT_EQ(model.activeLayer().objects.size(), alt ? 1 : 0);
        EXPECT_EQ(layerPixel(model.activeLayer(), 100, 100).alpha(), alt ? 255 : 0);
        window->dragTo({160.5, 110.5}, modifiers);
        // Ten right and ten down; y shrinks on the way down, hence -10. The size is that of the
        // whole picture.
        EXPECT_EQ(model.floating->rect, QRectF(10, -10, 200, 150));
        window->release({160.5, 110.5}, modifiers);
    }
}

// ---- Presses on objects --------------------------------------------------------------------

TEST_F(CanvasSelecting, WithAnObjectSelectedAPressOnEmptyCanvasOnlyDeselectsAndTheNextMovesTheLayer)
{
    auto window = picture(Tool::move);
    CanvasModel &model = window->model();
    const MarkObject box = rectangleAt(QRectF(10, 10, 20, 20));
    putObjects(model, {box});
    model.setSelectedObjectID(box.id);
    // A complete click at an empty place. It uses itself up on the deselecting, so a user who only
    // wants to let go of an object does not move the layer by accident.
    window->click({150.5, 120.5});
    EXPECT_FALSE(model.selectedObjectID());
    EXPECT_FALSE(model.floating);
    window->press({150.5, 120.5});
    EXPECT_TRUE(holds<CanvasDrag::MoveFloating>(window->canvas()));
    window->release({150.5, 120.5});
}

TEST_F(CanvasSelecting, AnAltDragOnOneOfTwoSelectedObjectsMovesTwoCopiesAndTheSourcesStay)
{
    auto window = picture(Tool::move);
    CanvasModel &model = window->model();
    const QList<MarkObject> boxes = boxesInARow(model, 2);
    // Copies taken before the gesture, to prove that the sources are unchanged to the last field.
    // `objects` below refers to the live list.
    const MarkObject a = boxes[0], b = boxes[1];
    model.selectObjects({a.id, b.id});
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    // Pressed at the centre of the first box; the second one follows because it is selected as
    // well.
    window->press({20, 20}, Qt::AltModifier);
    window->dragTo({20, 60}, Qt::AltModifier);
    window->release({20, 60}, Qt::AltModifier);
    const QList<MarkObject> &objects = model.activeLayer().objects;
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects[0], a);
    EXPECT_EQ(objects[1], b);
    // The copies come after the sources, in the same order and 40 higher, from y = 10 to 50.
    EXPECT_EQ(objects[2].rect(), QRectF(10, 50, 20, 20));
    EXPECT_EQ(objects[3].rect(), QRectF(60, 50, 20, 20));
    // The selection passes from the sources to the copies, so a further drag would move the
    // copies.
    EXPECT_EQ(selectedIds(model), (QList<QUuid>{objects[2].id, objects[3].id}));
    runQueuedWork();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Move Objects"));
}

TEST_F(CanvasSelecting, OnAHiddenLayerNoObjectIsHitButShiftStillStartsTheRubberBand)
{
    auto window = picture(Tool::move);
    CanvasModel &model = window->model();
    putObjects(model, {rectangleAt(QRectF(10, 10, 40, 40))});
    // The object stays in the list of the hidden layer, so both presses below land exactly on it
    // and must still miss.
    model.activeLayer().visible = false;
    window->press({30, 30}, Qt::ShiftModifier);
    EXPECT_TRUE(holds<CanvasDrag::PickObjects>(window->canvas()));
    window->release({30, 30}, Qt::ShiftModifier);
    window->press({30, 30});
    EXPECT_TRUE(holds<CanvasDrag::MoveFloating>(window->canvas()));  // the layer, not the object
    window->release({30, 30});
}

TEST_F(CanvasSelecting, TheObjectHitMarginIsFiveUnitsAtZoomOneAndTwoAtZoomFour)
{
    struct Case {
        double zoom;
        double margin;
    };
    // The three cases fit 5 divided by the zoom with a floor of 2: 5 at zoom 1, 2.5 at zoom 2, and
    // 2 at zoom 4, where the division alone would give 1.25.
    for (const Case c : {Case{1, 5}, Case{4, 2}, Case{2, 2.5}}) {
        SCOPED_TRACE(c.zoom);
        auto window = picture(Tool::move);
        settle(*window, c.zoom);
        CanvasModel &model = window->model();
        const MarkObject box = rectangleAt(QRectF(60, 40, 40, 40));
        putObjects(model, {box});
        // The left edge of the object's area grown by the margin the zoom asks for.
        const double edge = box.area(c.margin).boundingRect().left();
        // A tenth inside the edge has to hit and a tenth outside has to miss, at half the height
        // of the box, well away from its corners.
        window->click({edge + 0.1, 60});
        EXPECT_EQ(model.selectedObjectID(), box.id);
        // Needed for the next check: with an object still selected, a press that misses would only
        // deselect and no layer move would begin.
        model.setSelectedObjectID(std::nullopt);
        window->press({edge - 0.1, 60});
        EXPECT_FALSE(model.selectedObjectID());
        EXPECT_TRUE(holds<CanvasDrag::MoveFloating>(window->canvas()));  // missed: the layer moves
        window->release({edge - 0.1, 60});
    }
}

// ---- Releases ------------------------------------------------------------------------------

TEST_F(CanvasSelecting, AMarqueeClickDeselectsInReplaceModeAndLeavesTheSelectionInAddMode)
{
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        QPointF to;
        bool kept;
    };
    // The last case is 0.1 wide but 20 high. One side under a unit is enough for it to count as a
    // click, and so as a deselect.
    const Case cases[] = {{"click", Qt::NoModifier, {150.5, 120.5}, false},
                          {"shift click", Qt::ShiftModifier, {150.5, 120.5}, true},
                          {"under one unit wide", Qt::NoModifier, {150.6, 140.5}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::rectSelect);
        CanvasModel &model = window->model();
        select(model, QRectF(20, 20, 40, 40));
        QSignalSpy done(&window->undo(), &UndoManager::changeDone);
        window->press({150.5, 120.5}, c.modifiers);
        window->dragTo(c.to, c.modifiers);
        window->release(c.to, c.modifiers);
        runQueuedWork();
        EXPECT_EQ(model.selection.has_value(), c.kept);
        if (!c.kept) {
            ASSERT_EQ(done.count(), 1);
            EXPECT_TRUE(done.first().first().toBool());  // discardable
            EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Deselect"));
        } else {
            // With Shift a click adds nothing and takes nothing away, so no step may appear.
            EXPECT_EQ(done.count(), 0);
        }
    }
}

TEST_F(CanvasSelecting, AFloatingSelectionLetGoWhereItStartedLeavesNoStep)
{
    // The drag goes out and comes back to its start. What must be left depends on who made the
    // floating selection: one lifted by this press goes back into the layer, one that was floating
    // before stays so.
    for (const bool liftedByThePress : {true, false}) {
        SCOPED_TRACE(liftedByThePress);
        auto window = picture(Tool::rectSelect);
        CanvasModel &model = window->model();
        if (liftedByThePress) {
            select(model, QRectF(20, 20, 40, 40));
        } else {
            model.floating = floatingAt(QRectF(20, 20, 40, 40), Qt::blue);
            model.onSelectionChange();
        }
        QSignalSpy done(&window->undo(), &UndoManager::changeDone);
        window->press({40.5, 40.5});
        window->dragTo({70.5, 50.5});
        window->dragTo({40.5, 40.5});
        window->release({40.5, 40.5});
        runQueuedWork();
        EXPECT_EQ(done.count(), 0);
        // A lift alone would have changed the layer, so both the count of finished changes and the
        // undo list have to be empty.
        EXPECT_FALSE(window->undo().canUndo());
        if (liftedByThePress) {
            EXPECT_FALSE(model.floating);  // restored: the pixels are back in the layer
            EXPECT_TRUE(near(layerPixel(model.activeLayer(), 30, 30), Qt::red, 0));
            ASSERT_TRUE(model.selection);
            EXPECT_EQ(model.selection->bounds, QRectF(20, 20, 40, 40));
        } else {
            ASSERT_TRUE(model.floating);
            EXPECT_EQ(model.floating->rect, QRectF(20, 20, 40, 40));
        }
    }
}

TEST_F(CanvasSelecting, MovingObjectsNamesTheStepByTheObjectOrMoveObjects)
{
    struct Case {
        int count;
        const char *name;
    };
    // With a count of 1 nothing is selected beforehand; the press on the arrow picks it, and the
    // step takes its name from the object.
    for (const Case c : {Case{1, "Change Arrow"}, Case{2, "Move Objects"}}) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::move);
        CanvasModel &model = window->model();
        MarkObject arrow{.tool = Tool::arrow, .a = QPointF(20, 20), .b = QPointF(80, 20), .left = QStringLiteral("#000000"),
                         .size = 6};
        const MarkObject box = rectangleAt(QRectF(20, 60, 30, 30));
        putObjects(model, {arrow, box});
        if (c.count == 2)
            model.selectObjects({box.id, arrow.id});
        // The middle of the arrow's shaft, which runs level from x = 20 to 80 at y = 20.
        window->press({50, 20});
        window->dragTo({50, 35});
        window->release({50, 35});
        runQueuedWork();
        EXPECT_EQ(window->undo().undoActionName(), QString::fromLatin1(c.name));
        EXPECT_EQ(model.activeLayer().objects[0].a, QPointF(20, 35));
        // The box goes along from 60 to 75 only when it was selected too; otherwise it must not
        // move.
        EXPECT_EQ(model.activeLayer().objects[1].rect().top(), c.count == 2 ? 75 : 60);
    }
}

TEST_F(CanvasSelecting, ClickingOneOfThreeSelectedObjectsKeepsOnlyItAndRegistersNothing)
{
    auto window = picture(Tool::move);
    CanvasModel &model = window->model();
    const QList<MarkObject> boxes = boxesInARow(model, 3);
    const MarkObject &a = boxes[0], &b = boxes[1], &c = boxes[2];
    model.selectObjects({a.id, b.id, c.id});
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    // The centre of the second box. Without Shift and without movement the group shrinks to the
    // object clicked; a selection alone is not an undo step.
    window->click({70, 20});
    runQueuedWork();
    EXPECT_EQ(selectedIds(model), QList<QUuid>{b.id});
    EXPECT_EQ(done.count(), 0);
}

TEST_F(CanvasSelecting, TheRubberBandAddsWhatItTouchesAndTouchingNothingChangesNothing)
{
    auto window = picture(Tool::move);
    CanvasModel &model = window->model();
    const QList<MarkObject> boxes = boxesInARow(model, 3);
    const MarkObject &a = boxes[0], &b = boxes[1], &c = boxes[2];
    model.setSelectedObjectID(c.id);
    // Nothing touched.
    window->press({10, 100}, Qt::ShiftModifier);
    // The band runs between y = 100 and 120, well above the boxes, which end at 30.
    window->dragTo({150, 120}, Qt::ShiftModifier);
    window->release({150, 120}, Qt::ShiftModifier);
    EXPECT_EQ(selectedIds(model), QList<QUuid>{c.id});
    // Touching a and b: the selected ones not picked first, then the picked in layer order.
    window->press({70, 100}, Qt::ShiftModifier);
    // Pulled down and to the left, so the outline has to be put in order: 25 to 70 across and 25
    // to 100 up. It cuts only the corners of a (10 to 30) and b (60 to 80), which shows that
    // touching is enough, and misses c at 110.
    window->dragTo({25, 25}, Qt::ShiftModifier);
    EXPECT_EQ(outlineBox(window->canvas()), QRectF(25, 25, 45, 75));
    window->release({25, 25}, Qt::ShiftModifier);
    EXPECT_EQ(selectedIds(model), (QList<QUuid>{a.id, b.id, c.id}));
    // The object last picked becomes the leading one, not c, which was selected before the band.
    EXPECT_EQ(model.selectedObjectID(), b.id);
    EXPECT_FALSE(CanvasViewProbe::previewOutline(window->canvas()));
}

TEST_F(CanvasSelecting, ResizingAnObjectByItsHandleIsOneStepAndUnchangedIsNone)
{
    auto window = picture(Tool::move);
    CanvasView &canvas = window->canvas();
    CanvasModel &model = window->model();
    settings.setSnaps(false);
    const MarkObject box = rectangleAt(QRectF(40, 40, 40, 40));
    putObjects(model, {box});
    model.setSelectedObjectID(box.id);
    // The selection settles before the handle is pressed.
    runQueuedWork();
    // Taken from the object as placed. The first press and release change nothing, so the same
    // corner serves for the second gesture.
    const QPointF corner = box.handles()[2];
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    window->press(corner);
    ASSERT_TRUE(holds<CanvasDrag::ResizeObject>(canvas));
    // Released without a move: the resize has begun, but the object is the same and no step may be
    // left.
    window->release(corner);
    runQueuedWork();
    EXPECT_EQ(done.count(), 0);
    window->press(corner);
    window->dragTo(corner + QPointF(15, 10));
    // The status shows a size while the handle is being pulled.
    EXPECT_TRUE(window->status().selectionSize());
    window->release(corner + QPointF(15, 10));
    runQueuedWork();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Change Rectangle"));
    EXPECT_NE(model.activeLayer().objects.first().rect(), box.rect());
}

TEST_F(CanvasSelecting, AFloatingSelectionDraggedPastTheLeftEdgeWidensTheViewOnlyAtTheRelease)
{
    auto window = picture(Tool::move);
    CanvasView &canvas = window->canvas();
    CanvasModel &model = window->model();
    model.floating = floatingAt(QRectF(10, 10, 40, 40), Qt::blue);
    model.onSelectionChange();
    // Noted before the press, as the measure for both checks: the frame must be the same during
    // the drag and 20 wider after it.
    const QSizeF frame = canvas.frameSize();
    window->press({30.5, 30.5});
    window->dragTo({0.5, 30.5});
    EXPECT_EQ(model.floating->rect, QRectF(-20, 10, 40, 40));
    // 20 of the 40 width already hang over the left edge here, yet the view keeps its size;
    // growing now would shift the picture under the pointer.
    EXPECT_EQ(canvas.overhang().left, 0);
    EXPECT_EQ(canvas.frameSize(), frame);
    window->release({0.5, 30.5});
    runQueuedWork();
    // The rectangle begins at -20, so the view makes 20 units of room on the left, and at zoom 1
    // the frame grows by the same 20.
    EXPECT_EQ(canvas.overhang().left, 20);
    EXPECT_EQ(canvas.frameSize().width(), frame.width() + 20);
    // The part outside the picture shows at 45 % over the backdrop.
    const QImage grab = window->grab();  // the whole window: the backdrop is the clip's
    // Takes a canvas point to the clip, from there to the window, and then to device pixels, since
    // the grab may have more than one pixel per point.
    const auto shown = [&](QPointF canvasPoint) {
        const QPointF at = window->clip().mapTo(window.get(), window->clipPointOf(canvasPoint)) * grab.devicePixelRatio();
        return TestImages::pixel(grab, int(at.x()), int(at.y()));
    };
    const QColor backdrop = Palette::backdrop.resolve(window->clip().palette());
    // Blue at 45 % over the backdrop: red and green keep 55 % of the backdrop's share, and blue
    // gets 0.45 on top of its 55 %.
    const QColor expected = QColor::fromRgbF(0.55f * backdrop.redF(), 0.55f * backdrop.greenF(),
                                             0.45f + 0.55f * backdrop.blueF());
    // x = -10.5 lies in the overhanging part, from -20 to 0, and 10.5 in the part over the
    // picture, from 0 to 20. The blend may be off by 3 for rounding, while the inner part has to
    // be pure blue.
    EXPECT_TRUE(near(shown({-10.5, 30.5}), expected, 3));
    EXPECT_TRUE(near(shown({10.5, 30.5}), Qt::blue, 0));
}

} // namespace
