// The Crop tool through real gestures: a new frame dragged out (free or held to the crop shape),
// the frame moved and resized by its handles, a double click that crops, and Apply Crop.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Drives the crop frame with simulated presses, drags and releases, then checks the frame, the
// kind of drag in progress, the published size, the picture and the undo step. The fixture puts
// the shared settings into a known state before a window exists, and the window builder plants a
// starting frame straight into the canvas. From there a gesture follows one path: the press picks
// the drag, the moves reshape the frame or preview a new one, and the release settles it. Tests
// that need snapping, a fixed shape or another tool change the settings before building their
// window.
class CanvasCrop : public CanvasToolFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below already use its settings.
        CanvasToolFixture::SetUp();
        settings.setCropShape(CropShape::free);
        // With snapping off, the expected edges follow from the pointer alone; the snapping tests
        // turn it back on.
        settings.setSnaps(false);
        settings.setTool(Tool::crop);
        // Work queued by these settings runs now, so it can't land in the middle of a test's
        // gesture.
        runQueuedWork();
    }

    // A white picture at zoom 1 in a window it fits, with the crop frame at `frame`.
    std::unique_ptr<CanvasTestWindow> picture(int width, int height, std::optional<QRectF> frame)
    {
        // The 200 spare points in both directions leave room around the picture.
        auto window = CanvasTestWindow::layered({TestImages::filled(width, height, Qt::white)},
                                                QSize(width + 200, height + 200));
        settle(*window, 1);
        if (frame) {
            // This writes the canvas's own frame in place, without a gesture, so the size has to
            // be published by hand or the status would not show the planted frame.
            CanvasViewProbe::cropRect(window->canvas()) = *frame;
            window->canvas().publishSelectionSize();
        }
        return window;
    }
};

// Gives the bounds of the marquee preview. No outline and an outline of the zero rect both come
// back as an empty rect, so a test that must tell them apart looks at the optional itself.
QRectF outlineBox(CanvasView &canvas)
{
    const std::optional<QPainterPath> &outline = CanvasViewProbe::previewOutline(canvas);
    return outline ? outline->boundingRect() : QRectF();
}

// Qt reports the second press of a double click as MouseButtonDblClick instead of another press,
// so after the first click only that event and its release follow.
void doubleClick(CanvasTestWindow &window, QPointF p)
{
    window.click(p);
    window.sendMouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    window.release(p);
}

TEST_F(CanvasCrop, ANewFrameKeepsTheCropShapesAspect)
{
    settings.setCropShape(CropShape::wide16x9);
    auto window = picture(1000, 800, QRectF(700, 600, 100, 100));
    CanvasView &canvas = window->canvas();
    // The press is well outside the frame at (700, 600), so it starts a new marquee instead of
    // moving the old frame.
    window->press({100, 100});
    ASSERT_TRUE(std::holds_alternative<CanvasDrag::Marquee>(canvas.drag()));
    window->dragTo({400, 130});
    // The longer pull leads: 300 wide at 16:9 gives 168.75 high, rounded to 169, although the
    // pointer moved just 30 in y.
    EXPECT_EQ(outlineBox(canvas), QRectF(100, 100, 300, 169));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(300, 169));
    // Back exactly onto the press: the zero rect, which leaves the frame as it was.
    window->dragTo({100, 100});
    EXPECT_EQ(outlineBox(canvas), QRectF(0, 0, 0, 0));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(0, 0));
    window->release({100, 100});
    // A release on the zero rect keeps the planted frame, and the status goes back from 0 × 0 to
    // that frame's size.
    EXPECT_EQ(canvas.cropRect(), QRectF(700, 600, 100, 100));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(100, 100));

    // Down and to the left, held by the room there.
    window->press({300, 150});
    window->dragTo({250, 0});
    window->release({250, 0});
    // Here the height leads: 150 × 16 / 9 is 266.67, rounded to 267, so the left edge lands at 33
    // while the pointer stopped at 250.
    EXPECT_EQ(canvas.cropRect(), QRectF(300 - 267, 0, 267, 150));
    EXPECT_FALSE(CanvasViewProbe::previewOutline(canvas));
}

TEST_F(CanvasCrop, WhatAFreeMarqueeLeavesAsTheFrame)
{
    struct Case {
        const char *name;
        QPointF from, to;
        QRectF frame;
    };
    // Edges are rounded one by one: 20.4 to 120.2 becomes 20 to 120, and 30.6 to 90.7 becomes 31
    // to 91. A marquee one unit wide, like a click, leaves the planted frame in place.
    const Case cases[] = {
        {"inside", {20.4, 30.6}, {120.2, 90.7}, QRectF(20, 31, 100, 60)},
        {"1 × 100", {50, 50}, {51, 150}, QRectF(200, 150, 100, 100)},
        // Partly outside: the part inside, with whole-pixel edges.
        {"past the corner", {350.4, 250.6}, {480.2, 390.7}, QRectF(350, 251, 50, 49)},
        {"a click", {50, 50}, {50, 50}, QRectF(200, 150, 100, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(400, 300, QRectF(200, 150, 100, 100));
        window->press(c.from);
        window->dragTo(c.to);
        window->release(c.to);
        EXPECT_EQ(window->canvas().cropRect(), c.frame);
        EXPECT_EQ(window->status().selectionSize(), c.frame.size());
        // The crop marquee must not leave a selection behind in the model.
        EXPECT_TRUE(window->model().selection == std::nullopt);
    }
}

TEST_F(CanvasCrop, WhatAPressChooses)
{
    enum class Gives { move, handle, marquee, crop };
    struct Case {
        const char *name;
        QRectF frame;
        QPointF at;
        bool twice;
        Gives gives;
    };
    const QRectF small(100, 100, 100, 80);
    const QRectF whole(0, 0, 400, 300);
    // A frame over the whole picture has nowhere to move, so a press inside it draws a new frame.
    const Case cases[] = {
        {"inside", small, {150, 140}, false, Gives::move},
        {"twice inside", small, {150, 140}, true, Gives::crop},
        {"on a corner", small, {200, 180}, false, Gives::handle},
        {"outside", small, {300, 250}, false, Gives::marquee},
        {"inside the whole picture", whole, {200, 150}, false, Gives::marquee},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(400, 300, c.frame);
        if (c.twice) {
            doubleClick(*window, c.at);
        } else {
            window->press(c.at);
        }
        const CanvasView::Drag &drag = window->canvas().drag();
        switch (c.gives) {
        case Gives::move:
            ASSERT_TRUE(std::holds_alternative<CanvasDrag::Crop>(drag));
            // Moving and resizing share one drag type; an empty handle is what marks a move.
            EXPECT_FALSE(std::get<CanvasDrag::Crop>(drag).handle);
            EXPECT_EQ(std::get<CanvasDrag::Crop>(drag).original, c.frame);
            break;
        case Gives::handle:
            ASSERT_TRUE(std::holds_alternative<CanvasDrag::Crop>(drag));
            EXPECT_EQ(std::get<CanvasDrag::Crop>(drag).handle, 4);
            break;
        case Gives::marquee:
            ASSERT_TRUE(std::holds_alternative<CanvasDrag::Marquee>(drag));
            EXPECT_EQ(std::get<CanvasDrag::Marquee>(drag).mode, SelectionMode::replace);
            break;
        case Gives::crop:
            // The double click has already cropped to the 100 × 80 frame, so no drag remains after
            // its release.
            EXPECT_TRUE(CanvasDrag::isNone(drag));
            EXPECT_EQ(window->model().width, 100);
            EXPECT_EQ(window->model().height, 80);
            EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Crop"));
            break;
        }
        // The single-press cases never send a release, so their drag is ended here before the
        // window goes away.
        window->canvas().endLostDrag();
    }
}

TEST_F(CanvasCrop, APressBeforeTheQueuedToolChangeStillHasAFrame)
{
    // Starting with the brush leaves the canvas without a crop frame when the window is built.
    settings.setTool(Tool::brush);
    auto window = picture(400, 300, std::nullopt);
    settings.setTool(Tool::crop);  // its frame waits for the next event-loop turn
    ASSERT_FALSE(window->canvas().cropRect());
    // No event-loop turn has run since the tool change, so the press itself has to supply the
    // frame. It covers the whole picture, which is why the drag is a marquee.
    window->press({150, 140});
    EXPECT_EQ(window->canvas().cropRect(), QRectF(0, 0, 400, 300));
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Marquee>(window->canvas().drag()));
    window->release({150, 140});
}

TEST_F(CanvasCrop, AMovedFrameStopsAtThePicturesEdges)
{
    auto window = picture(400, 300, QRectF(100, 100, 100, 80));
    CanvasView &canvas = window->canvas();
    window->press({150.2, 140.3});
    window->dragTo({170.4, 150.6});
    // The pointer moved by (20.2, 10.3), and the frame lands on whole units at (120, 110).
    EXPECT_EQ(canvas.cropRect(), QRectF(120, 110, 100, 80));
    window->dragTo({-300, 140});
    // The offset counts from the press, not from the previous move: y is 0.3 less than at the
    // press, so the top returns to 100 while x stops at 0.
    EXPECT_EQ(canvas.cropRect(), QRectF(0, 100, 100, 80));
    window->dragTo({900, 900});
    // The furthest origin is the picture's size less the frame's: 400 - 100 and 300 - 80.
    EXPECT_EQ(canvas.cropRect(), QRectF(300, 220, 100, 80));
    window->release({900, 900});
    EXPECT_EQ(canvas.cropRect(), QRectF(300, 220, 100, 80));
    EXPECT_TRUE(window->model().width == 400 && window->model().height == 300);
}

TEST_F(CanvasCrop, ResizingTheFrameByItsHandles)
{
    struct Case {
        const char *name;
        QPointF handle, to;
        Qt::KeyboardModifiers modifiers;
        QRectF frame;
    };
    // An edge handle ignores the pointer's other axis, so y 140 leaves the height at 50. With
    // Shift, the 2:1 corner turns a width of 160 into a height of 80, though the pointer stayed at
    // y 150.
    const Case cases[] = {
        {"right edge", {200, 125}, {260, 140}, Qt::NoModifier, QRectF(100, 100, 160, 50)},
        // Past the opposite edge: one unit wide, one unit short of it.
        {"left edge past the right", {100, 125}, {350, 125}, Qt::NoModifier, QRectF(199, 100, 1, 50)},
        {"right edge past the left", {200, 125}, {20, 125}, Qt::NoModifier, QRectF(100, 100, 1, 50)},
        {"past the picture", {200, 150}, {900, 900}, Qt::NoModifier, QRectF(100, 100, 300, 200)},
        // Shift keeps the ratio at the press on a corner only.
        {"Shift on an edge", {200, 125}, {260, 125}, Qt::ShiftModifier, QRectF(100, 100, 160, 50)},
        {"Shift on a corner", {200, 150}, {260, 150}, Qt::ShiftModifier, QRectF(100, 100, 160, 80)},
        {"corner", {200, 150}, {260, 150}, Qt::NoModifier, QRectF(100, 100, 160, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(400, 300, QRectF(100, 100, 100, 50));
        window->press(c.handle, c.modifiers);
        ASSERT_TRUE(std::holds_alternative<CanvasDrag::Crop>(window->canvas().drag()));
        window->dragTo(c.to, c.modifiers);
        EXPECT_EQ(window->canvas().cropRect(), c.frame);
        EXPECT_EQ(window->status().selectionSize(), c.frame.size());
        window->release(c.to, c.modifiers);
    }
}

TEST_F(CanvasCrop, AFrameWithAShapeResizesHeldToItWithoutSnapping)
{
    settings.setCropShape(CropShape::square);
    settings.setSnaps(true);
    auto window = picture(400, 300, QRectF(100, 100, 50, 50));
    window->press({150, 150});
    window->dragTo({197, 170});
    // The pointer asks for 97 × 70 and the larger side wins. An edge at 197 is near the picture's
    // middle at 200, so a snap would have made it 100.
    EXPECT_EQ(window->canvas().cropRect(), QRectF(100, 100, 97, 97));
    EXPECT_EQ(CanvasViewProbe::guideLines(window->canvas()), CanvasView::GuideLines{});
    window->release({197, 170});
}

TEST_F(CanvasCrop, AnEdgeSnapsAlongItsOwnAxisOnly)
{
    settings.setSnaps(true);
    auto window = picture(400, 300, QRectF(100, 95, 90, 54));
    CanvasView &canvas = window->canvas();
    // The right edge near the picture's middle (x 200); its corner also lies near y 150.
    window->press({190, 120});
    window->dragTo({196, 120});
    // The edge at 196 is pulled to 200, making the frame 100 wide. The bottom at 149 is just as
    // tempting for y 150, but this handle doesn't move it.
    EXPECT_EQ(canvas.cropRect(), QRectF(100, 95, 100, 54));
    EXPECT_EQ(CanvasViewProbe::guideLines(canvas).x, 200);
    EXPECT_FALSE(CanvasViewProbe::guideLines(canvas).y);
    window->dragTo({196, 120}, Qt::ControlModifier);  // Ctrl moves freely
    EXPECT_EQ(canvas.cropRect(), QRectF(100, 95, 96, 54));
    // Holding Ctrl also clears the guide left by the snapped move before it.
    EXPECT_EQ(CanvasViewProbe::guideLines(canvas), CanvasView::GuideLines{});
    window->release({196, 120});
}

TEST_F(CanvasCrop, ApplyCropLeavesAFrameOverTheWholeNewPicture)
{
    auto window = picture(400, 300, QRectF(20, 30, 100, 80));
    CanvasView &canvas = window->canvas();
    EXPECT_TRUE(canvas.hasCrop());
    canvas.applyCrop();
    EXPECT_EQ(window->model().width, 100);
    EXPECT_EQ(window->model().height, 80);
    EXPECT_EQ(canvas.cropRect(), QRectF(0, 0, 100, 80));
    // A frame equal to the picture counts as no crop, even though the frame itself is still there.
    EXPECT_FALSE(canvas.hasCrop());
    EXPECT_EQ(window->status().selectionSize(), QSizeF(100, 80));
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Crop"));

    // A whole-picture frame: nothing to crop.
    QSignalSpy steps(&window->undo(), &UndoManager::changeDone);
    // Signals still queued from the first crop are delivered and then cleared, so the count covers
    // the second call alone. The later run gives a late step the chance to show up.
    runQueuedWork();
    steps.clear();
    canvas.applyCrop();
    runQueuedWork();
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(window->model().width, 100);
    // Without a frame there is no crop either.
    settings.setTool(Tool::brush);
    // The frame is dropped when the queued tool change runs, not at the setting itself.
    runQueuedWork();
    EXPECT_FALSE(canvas.cropRect());
    EXPECT_FALSE(canvas.hasCrop());
    canvas.applyCrop();
    EXPECT_EQ(window->model().width, 100);
}

} // namespace
