/*
 * Checks what the view finds at a given point: a handle of the selection, of an object, of the
 * crop frame or of the canvas, and the cursor that goes with it. Each test but the last calls the
 * view's functions directly with points converted from canvas units; the last sends a real mouse
 * move. Handles are numbered 0 to 7 around a frame, corners even and sides odd, starting at the
 * corner with the smallest x and y. Heights grow upwards, so top() of a rectangle is its lower
 * edge on screen. The tool, the Space flag and the drag stay as set within a test, so the order of
 * its checks counts.
 */
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QCursor>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

class CanvasHitTests : public CanvasFixture {
protected:
    CanvasHitTests() : CanvasFixture(Tool::rectSelect) {}
    // This override hides the base version, so that one has to be called by hand, and first. The
    // queue is emptied at the end so that the effects of the settings are over before a test makes
    // its window.
    void SetUp() override
    {
        CanvasFixture::SetUp();
        settings.setCropShape(CropShape::free);
        runQueuedWork();
    }
};

// The reach on each side of the outline is 6 / zoom canvas units but never under 2. That gives 12
// units at zoom 0.5, 6 at 1 and 2 at 3; at 8 it stays 2, where 6 points would be only 0.75. The
// offsets lie just inside and just outside these limits.
TEST_F(CanvasHitTests, TheSelectionBandIsSixPointsWideUpToZoomThreeAndTwoUnitsAbove)
{
    auto window = CanvasTestWindow::blank(400, 300);
    CanvasView &canvas = window->canvas();
    select(window->model(), QRectF(100, 100, 200, 100));
    struct Case {
        double zoom;
        double off;  // canvas units left of the left edge, at mid-height
        bool hit;
    };
    const Case cases[] = {
        {0.5, 10, true}, {0.5, 13, false}, {1, 5.5, true}, {1, 6.5, false},
        {3, 1.9, true},  {3, 2.1, false},  {8, 1.9, true}, {8, 2.1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " / " + std::to_string(c.off));
        settle(*window, c.zoom);
        // A height of 150 is the middle of the selection, so a hit has to be the left side, 7, and
        // not a corner.
        const std::optional<int> handle = canvas.selectionHandleAt(canvas.viewPoint(QPointF(100 - c.off, 150)));
        EXPECT_EQ(handle.has_value(), c.hit);
        if (c.hit) {
            EXPECT_EQ(*handle, 7);
        }
    }
}

TEST_F(CanvasHitTests, SelectionHandlesByThirdsWithTheNearestSideInTheMiddle)
{
    auto window = CanvasTestWindow::blank(400, 300);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    // A lasso-like outline: a triangle's band reaches into the middle cell of its bounds.
    CanvasModel &model = window->model();
    select(model, QRectF(100, 100, 120, 60));  // thirds at x 140 and 180, y 120 and 140
    // Captures by reference and converts at each call, so it follows the later changes of zoom,
    // tool and selection.
    const auto at = [&](QPointF c) { return canvas.selectionHandleAt(canvas.viewPoint(c)); };
    EXPECT_EQ(at(QPointF(100, 100)), 0);
    EXPECT_EQ(at(QPointF(160, 100)), 1);
    EXPECT_EQ(at(QPointF(220, 100)), 2);
    EXPECT_EQ(at(QPointF(220, 130)), 3);
    EXPECT_EQ(at(QPointF(220, 160)), 4);
    EXPECT_EQ(at(QPointF(160, 160)), 5);
    EXPECT_EQ(at(QPointF(100, 160)), 6);
    EXPECT_EQ(at(QPointF(100, 130)), 7);
    // A point on a thirds boundary falls into the middle: the bottom edge at x = 140 is handle 1.
    EXPECT_EQ(at(QPointF(140, 100)), 1);
    // Magic Wand, a floating selection or Space give none.
    settings.setTool(Tool::magicWand);
    EXPECT_FALSE(at(QPointF(100, 100)));
    settings.setTool(Tool::lasso);
    CanvasViewProbe::spaceDown(canvas) = true;
    EXPECT_FALSE(at(QPointF(100, 100)));
    // Has to be cleared again, or the remaining lookups would all give nothing.
    CanvasViewProbe::spaceDown(canvas) = false;

    // The middle cell, reached by the wide band of a small zoom (12 canvas units at 0.5): the
    // nearest side, and of equal left and right distances the left (7).
    settle(*window, 0.5);
    // The thirds in height are now at 110 and 120, so (160, 111) is in the middle cell. It is 11
    // from the lower side, 19 from the upper and 60 from the left and right, which makes the lower
    // side, 1, the nearest; 11 is also within the reach of 12.
    select(model, QRectF(100, 100, 120, 30));
    EXPECT_EQ(at(QPointF(160, 111)), 1);
    // Only 20 wide, so its centre (110, 160) is 10 from both the left and the right side and 60
    // from the others: a true tie.
    select(model, QRectF(100, 100, 20, 120));
    EXPECT_EQ(at(QPointF(110, 160)), 7);
}

TEST_F(CanvasHitTests, ObjectHandleSquaresStaySixteenPointsAndTheLaterOneWins)
{
    auto window = CanvasTestWindow::blank(400, 300);
    CanvasView &canvas = window->canvas();
    settings.setTool(Tool::move);
    // The ends are one canvas unit apart, which is 0.5, 1 and 4 points on screen at the three
    // zooms. Both are then always inside each other's square, so a press on the first end finds
    // two candidates.
    MarkObject line{.tool = Tool::line, .a = QPointF(100, 100), .b = QPointF(101, 100), .size = 2};
    window->model().activeLayer().objects = {line};
    // The objects were assigned directly, so the layer has to be told.
    window->model().activeLayer().objectsDidChange();
    window->model().setSelectedObjectID(line.id);
    for (double zoom : {0.5, 1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        settle(*window, zoom);
        const QPointF end = canvas.viewPoint(line.b);
        // The offset is added after the conversion to view points. It is thus the same on screen
        // at every zoom: half of 16 is 8, with 7.9 inside and 8.1 outside.
        EXPECT_EQ(canvas.objectHandleAt(end + QPointF(7.9, 0)), 1);
        EXPECT_FALSE(canvas.objectHandleAt(end + QPointF(8.1, 0)));
        EXPECT_EQ(canvas.objectHandleAt(canvas.viewPoint(line.a)), zoom < 16 ? 1 : 0);  // overlapping: the later
    }
}

// Goes through the rules from strongest to weakest in one window. Each block puts back the flag,
// drag or visibility it changed, because what remained would win over the rules tested after it.
TEST_F(CanvasHitTests, TheCursorFollowsThePartsPriorities)
{
    auto window = CanvasTestWindow::blank(400, 300);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    CanvasModel &model = window->model();
    MarkObject box{.tool = Tool::rectangle, .a = QPointF(50, 50), .b = QPointF(150, 120), .left = QStringLiteral("#000000"), .size = 3};
    model.activeLayer().objects = {box};
    model.activeLayer().objectsDidChange();
    // This point is on the left edge of the box, while the other one is clear of the object and of
    // every handle.
    const QPointF onObject = canvas.viewPoint(QPointF(50, 80));
    const QPointF plain = canvas.viewPoint(QPointF(300, 250));

    settings.setTool(Tool::move);
    EXPECT_EQ(canvas.cursorAt(onObject), Qt::PointingHandCursor);
    CanvasViewProbe::spaceDown(canvas) = true;
    EXPECT_EQ(canvas.cursorAt(onObject), Qt::PointingHandCursor);  // the object comes before the hand
    EXPECT_EQ(canvas.cursorAt(plain), Qt::OpenHandCursor);
    CanvasViewProbe::drag(canvas) = CanvasDrag::Pan{};
    EXPECT_EQ(canvas.cursorAt(plain), Qt::ClosedHandCursor);
    CanvasViewProbe::drag(canvas) = CanvasDrag::None{};
    CanvasViewProbe::spaceDown(canvas) = false;
    EXPECT_EQ(canvas.cursorAt(plain), Qt::OpenHandCursor);
    model.activeLayer().visible = false;
    // Only says what the cursor must not be, since the choice then falls to the rules further
    // down.
    EXPECT_NE(canvas.cursorAt(onObject), Qt::PointingHandCursor);  // hidden layer
    model.activeLayer().visible = true;

    // Canvas handles: edges and corners.
    const std::array<QRectF, 8> rects = canvas.canvasHandleRects();
    // Opposite handles share a shape, so the second four repeat the first. Handle 0 is the lower
    // left corner on screen, as heights grow upwards, which is why the list begins with the rising
    // diagonal.
    const Qt::CursorShape handleCursors[8] = {Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(canvas.cursorAt(rects[i].center()), handleCursors[i]) << i;

    // A crop frame: its handles, inside it, outside it; with Space the crop tests are skipped.
    settings.setTool(Tool::crop);
    // The crop frame appears in work queued by the tool change; without this call there would be
    // no rectangle to read.
    runQueuedWork();
    ASSERT_TRUE(canvas.cropRect());
    const QRectF crop = canvas.viewRect(*canvas.cropRect());
    EXPECT_EQ(canvas.cursorAt(crop.center()), Qt::OpenHandCursor);
    EXPECT_EQ(canvas.cursorAt(QPointF(crop.left() + 2, crop.center().y())), Qt::SizeHorCursor);
    EXPECT_EQ(canvas.cursorAt(QPointF(crop.center().x(), crop.top() + 2)), Qt::SizeVerCursor);
    // The corners of the crop frame show a cross, unlike those of the canvas, which show diagonal
    // arrows.
    EXPECT_EQ(canvas.cursorAt(crop.topLeft() + QPointF(1, 1)), Qt::CrossCursor);
    CanvasViewProbe::spaceDown(canvas) = true;
    EXPECT_EQ(canvas.cursorAt(crop.center()), Qt::OpenHandCursor);
    // This is the check that tells the two rules apart: the middle gives an open hand with or
    // without Space, but the side gave a horizontal arrow a moment ago.
    EXPECT_EQ(canvas.cursorAt(QPointF(crop.left() + 2, crop.center().y())), Qt::OpenHandCursor);
    CanvasViewProbe::spaceDown(canvas) = false;

    // The tools' own.
    for (auto [tool, shape] : {std::pair{Tool::text, Qt::IBeamCursor}, {Tool::brush, Qt::CrossCursor},
                               {Tool::hand, Qt::OpenHandCursor}}) {
        settings.setTool(tool);
        runQueuedWork();
        EXPECT_EQ(canvas.cursorAt(plain), shape) << rawValue(tool).toStdString();
    }
    // Inside a selection with a marquee tool.
    settings.setTool(Tool::rectSelect);
    runQueuedWork();
    select(model, QRectF(200, 200, 150, 80));
    EXPECT_EQ(canvas.cursorAt(canvas.viewPoint(QPointF(270, 240))), Qt::OpenHandCursor);
    EXPECT_EQ(canvas.cursorAt(canvas.viewPoint(QPointF(200, 240))), Qt::SizeHorCursor);
}

TEST_F(CanvasHitTests, ThePointerPositionCountsRowsFromTheTopUnclamped)
{
    auto window = CanvasTestWindow::blank(200, 100);
    settle(*window, 2);
    CanvasView &canvas = window->canvas();
    canvas.trackPointer(canvas.viewPoint(QPointF(10.5, 99.5)));  // the top row
    EXPECT_EQ(window->status().cursor(), QPointF(10, 0));
    canvas.trackPointer(canvas.viewPoint(QPointF(10.5, 0.5)));  // the bottom row
    EXPECT_EQ(window->status().cursor(), QPointF(10, 99));
    // Outside the picture the value is not held at 0. It is also rounded down, not toward zero, so
    // -3.5 becomes -4.
    canvas.trackPointer(canvas.viewPoint(QPointF(-3.5, 50.5)));
    EXPECT_EQ(window->status().cursor(), QPointF(-4, 49));
    canvas.trackPointer(std::nullopt);
    EXPECT_EQ(window->status().cursor(), QPointF(-4, 49));  // only leaving clears it
}

// On a lower edge 300 points long, 25 points from the end still belongs to the corner and 35 to
// the edge. This fits the limit of 60 for small pictures: there the reaches of the two corners
// meet and leave no edge between them.
TEST_F(CanvasHitTests, CanvasHandleHoverCornersFirstAndEdgesOnlyWhereAPressTakesThem)
{
    auto window = CanvasTestWindow::blank(300, 200);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    const QRectF p = canvas.pictureRect();
    struct Case {
        const char *name;
        QPointF point;
        QSet<int> shown;
    };
    const Case cases[] = {
        {"10 right at mid-height", QPointF(p.right() + 10, p.center().y()), {3}},
        {"20 right", QPointF(p.right() + 20, p.center().y()), {}},
        {"near the bottom, close to the left end", QPointF(p.left() + 25, p.top() - 3), {0}},
        {"near the bottom, further along", QPointF(p.left() + 35, p.top() - 3), {1}},
        {"above the top right", QPointF(p.right() - 10, p.bottom() + 6), {4}},
        {"left of the top", QPointF(p.left() - 6, p.bottom() - 10), {6}},
        {"left at mid-height", QPointF(p.left() - 6, p.center().y()), {7}},
        {"inside, away from the edges", p.center(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        canvas.updateCanvasHandleHover(c.point);
        EXPECT_EQ(canvas.shownCanvasHandles(), c.shown);
    }
    // With no point the set must become empty, or the last handle would stay visible after the
    // pointer has gone.
    canvas.updateCanvasHandleHover(std::nullopt);
    EXPECT_TRUE(canvas.shownCanvasHandles().isEmpty());

    // On a picture 60 points or smaller on screen an edge handle is never offered.
    auto small = CanvasTestWindow::blank(50, 50);
    settle(*small, 1);
    const QRectF q = small->canvas().pictureRect();
    small->canvas().updateCanvasHandleHover(QPointF(q.right() + 3, q.center().y()));
    EXPECT_TRUE(small->canvas().shownCanvasHandles().isEmpty());
    // The corners are still offered on the small picture; only its edges are left out.
    small->canvas().updateCanvasHandleHover(QPointF(q.right() + 3, q.top() + 2));
    EXPECT_EQ(small->canvas().shownCanvasHandles(), QSet<int>{2});
}

// The band reaches 8 points outwards, and inwards a quarter of the side but at most 8. Across the
// width that is min(100 / 4, 8) = 8, across the height 5. The quarter keeps the middle half of a
// thin frame free, so the centre, 10 from the upper and lower sides, hits no handle.
TEST_F(CanvasHitTests, CropHandleBandsReachOutsideAndInsideTheFrame)
{
    auto window = CanvasTestWindow::blank(300, 200);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    // Set directly while the tool is still the rectangular selection: the lookup goes by the
    // rectangle and not by the tool.
    CanvasViewProbe::cropRect(canvas) = QRectF(50, 50, 100, 20);  // my = min(20 / 4, 8) = 5
    const QRectF r = canvas.viewRect(QRectF(50, 50, 100, 20));
    EXPECT_EQ(canvas.cropHandleAt(QPointF(r.left() - 7.9, r.center().y())), 7);
    EXPECT_FALSE(canvas.cropHandleAt(QPointF(r.left() - 8.1, r.center().y())));
    EXPECT_EQ(canvas.cropHandleAt(QPointF(r.left() + 7.9, r.center().y())), 7);
    EXPECT_EQ(canvas.cropHandleAt(QPointF(r.center().x(), r.top() + 4.9)), 1);
    EXPECT_FALSE(canvas.cropHandleAt(r.center()));
    EXPECT_EQ(canvas.cropHandleAt(r.topLeft()), 0);
    EXPECT_EQ(canvas.cropHandleAt(QPointF(r.right(), r.bottom())), 4);
    // Without a frame the corner that was handle 0 before must give nothing.
    CanvasViewProbe::cropRect(canvas).reset();
    EXPECT_FALSE(canvas.cropHandleAt(r.topLeft()));
}

// Two positions are kept different on purpose: the pointer rests at (150, 100) while the event
// reports (10, 10). Hover and status must follow the event, the cursor shape the real pointer.
TEST_F(CanvasHitTests, MovingThePointerTracksItAndSetsTheCursorWhereItIsNow)
{
    auto window = CanvasTestWindow::blank(300, 200);
    window->showActive();
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    settings.setTool(Tool::text);
    runQueuedWork();
    const QPointF over = QPointF(150, 100);
    window->setCursorAt(over);
    if (QCursor::pos() != canvas.mapToGlobal(window->widgetPointOf(over)).toPoint())
        GTEST_SKIP() << "this platform does not move the pointer";
    // The event says somewhere else; the cursor is looked up where the pointer is.
    window->sendMouse(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(CanvasViewProbe::hoverView(canvas), canvas.viewPoint(QPointF(10, 10)));
    // Rows count from the top, so y 10 in a picture 200 high is row 200 - 1 - 10 = 189.
    EXPECT_EQ(window->status().cursor(), QPointF(10, 189));
    EXPECT_EQ(canvas.cursor().shape(), Qt::IBeamCursor);
    // A tool change sets the cursor again.
    settings.setTool(Tool::hand);
    // No mouse event follows the tool change; the queued work alone has to bring the new cursor.
    runQueuedWork();
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
}

} // namespace
