// Snapping moved rects to the guides, resizing the canvas by its handles with the overlay, and
// the Redact tool's rect.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CenteringClipView.h"
#include "platform/beep/SystemBeep.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Turns snapping on for every test here, so a test that wants free movement has to switch it off
// itself or hold Ctrl.
class CanvasSnapResize : public CanvasToolFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the snap switch is applied on top of whatever it
        // prepares.
        CanvasToolFixture::SetUp();
        settings.setSnaps(true);
    }
};

// The canvas point at the middle of a canvas resize handle.
QPointF onHandle(CanvasView &canvas, int handle)
{
    // The handle rects are in view coordinates, while the window's press() and dragTo() take
    // canvas points, hence the conversion. The result depends on the current zoom and scroll, so
    // take it after settle(). A handle number outside the array is not checked.
    return canvas.canvasPoint(canvas.canvasHandleRects()[std::size_t(handle)].center());
}

// ---- Snapping -------------------------------------------------------------------------------

TEST_F(CanvasSnapResize, AMovedFloatingSelectionSnapsWithinSixPointsOnScreen)
{
    settings.setTool(Tool::move);
    struct Case {
        double zoom;
        double threshold;
    };
    // The reach is fixed on screen, so in canvas units it is 6 divided by the zoom. At zoom 2 a
    // left edge at 197 snaps and one at 196 does not; at 0.5 the pair is 188 and 187.
    for (const Case c : {Case{1, 6}, Case{2, 3}, Case{0.5, 12}}) {
        SCOPED_TRACE(c.zoom);
        for (const bool within : {true, false}) {
            auto window = plain(400, 300);
            settle(*window, c.zoom);
            CanvasView &canvas = window->canvas();
            CanvasModel &model = window->model();
            // Only the left edge comes near a guide (x = 200, the picture's middle).
            model.floating = floatingAt(QRectF(100, 60, 100, 50), Qt::blue);
            // The floating selection was written straight into the model, so the change has to be
            // announced by hand before the press.
            model.onSelectionChange();
            const double left = 200 - c.threshold - (within ? 0 : 1);
            // The press lands 20 to the right of the selection's left edge at 100, so a drag by
            // left - 100 puts that edge exactly on `left`. At zoom 1 inside the reach that is a
            // move of 94, to 194, and snapping adds the other 6.
            window->press({120, 80});
            window->dragTo({120 + left - 100, 80});
            EXPECT_EQ(model.floating->rect.left(), within ? 200 : left) << within;
            EXPECT_EQ(CanvasViewProbe::guideLines(canvas).x, within ? std::optional<double>(200) : std::nullopt);
            EXPECT_FALSE(CanvasViewProbe::guideLines(canvas).y);
            // Ctrl moves freely and takes both lines away at once.
            window->dragTo({120 + left - 100, 80}, Qt::ControlModifier);
            EXPECT_EQ(model.floating->rect.left(), left);
            EXPECT_EQ(CanvasViewProbe::guideLines(canvas), CanvasView::GuideLines{});
            window->release({120 + left - 100, 80});
        }
    }
}

TEST_F(CanvasSnapResize, MovedObjectsSnapToTheOtherObjectsAndNeverToThemselves)
{
    settings.setTool(Tool::move);
    auto window = plain(400, 300);
    CanvasModel &model = window->model();
    const MarkObject moved{.tool = Tool::rectangle, .a = QPointF(20, 20), .b = QPointF(60, 60),
                           .left = QStringLiteral("#000000"), .size = 2};
    const MarkObject other{.tool = Tool::rectangle, .a = QPointF(200, 230), .b = QPointF(240, 270),
                           .left = QStringLiteral("#000000"), .size = 2};
    model.activeLayer().objects = {moved, other};
    // Assigning the list directly bypasses any notice to the layer, so it is told here, before the
    // drag reads the objects.
    model.activeLayer().objectsDidChange();
    // Taken before the press, because the guides may be gathered as soon as the drag starts. The
    // difference after fifty moves shows whether they were gathered again on the way.
    const int gatheredBefore = window->canvas().guideGatherings();
    window->press({40, 20});
    for (int i = 1; i <= 50; ++i)
        window->dragTo({40 + i * 2.7, 20});  // the last: box from 155 to 195, 5 from the other's 200
    EXPECT_EQ(model.activeLayer().objects[0].rect(), QRectF(160, 20, 40, 40));
    window->release({175, 20});
    EXPECT_EQ(window->canvas().guideGatherings(), gatheredBefore + 1);  // once for the whole drag
    EXPECT_EQ(CanvasViewProbe::guideLines(window->canvas()), CanvasView::GuideLines{});  // cleared at the release
}

TEST_F(CanvasSnapResize, TheLeftEdgeWinsATieAndOffsetsRoundHalfAwayFromZero)
{
    auto window = plain(400, 300);
    CanvasView &canvas = window->canvas();
    struct Case {
        QRectF rect;
        QPointF offset;
        CanvasView::GuideLines lines;
    };
    // Offsets are whole numbers even when the edge is not. In the third row the centre is at
    // 151.5, so the exact correction of −1.5 becomes −2, and the line shown is still the guide at
    // 150.
    const Case cases[] = {
        {QRectF(2, 100, 392, 40), {-2, 0}, {0, std::nullopt}},     // left edge 2 from 0, centre 2 from 200
        {QRectF(2.5, 100, 100, 40), {-3, 0}, {0, std::nullopt}},   // −2.5 becomes −3
        {QRectF(50, 146.5, 40, 10), {0, -2}, {std::nullopt, 150}},  // lower edge 3.5 away, centre 1.5: the centre
        {QRectF(50, 100, 40, 40), {0, 0}, {}},
    };
    // The cases share one canvas, so each call has to replace the lines left by the one before.
    // The last row relies on this: it expects no line just after the third row has set one at y =
    // 150.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x() << ", " << c.rect.y());
        // The proposed offset is zero, so what comes back is the snapping correction alone.
        EXPECT_EQ(canvas.snapOffset({}, Qt::NoModifier, c.rect), c.offset);
        EXPECT_EQ(CanvasViewProbe::guideLines(canvas), c.lines);
    }
    // The first row's rect again, which moved by −2 with snapping on and must now stay put.
    settings.setSnaps(false);
    EXPECT_EQ(canvas.snapOffset({}, Qt::NoModifier, QRectF(2, 100, 392, 40)), QPointF(0, 0));
    EXPECT_EQ(CanvasViewProbe::guideLines(canvas), CanvasView::GuideLines{});
}

// ---- Redaction ------------------------------------------------------------------------------

TEST_F(CanvasSnapResize, ARedactDragCoversItsRectInTheLeftColourAsOneStep)
{
    settings.setTool(Tool::redact);
    settings.setRedactStyle(RedactStyle::solid);
    settings.setPrimary(Qt::black);
    // Green differs from both the black cover and the white picture, so using the right-hand
    // colour by mistake would show in the pixel checks.
    settings.setSecondary(Qt::green);
    auto window = plain(100, 80);
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    window->click({30.5, 30.5});  // a click redacts nothing
    // Changes may be reported from queued work, so the queue is emptied before counting; otherwise
    // a late step could go unseen.
    runQueuedWork();
    EXPECT_EQ(done.count(), 0);
    // The corners go to whole pixels: 10.4 becomes 10, 10.6 becomes 11 and 30.2 becomes 30, while
    // 300 is held at the width of 100. That gives 90 by 19.
    window->press({10.4, 10.6}, Qt::MetaModifier);
    window->dragTo({300, 30.2}, Qt::MetaModifier);
    EXPECT_EQ(window->status().selectionSize(), QSizeF(90, 19));  // stopped at the picture's edge
    window->release({300, 30.2}, Qt::MetaModifier);
    runQueuedWork();
    Layer &layer = window->model().activeLayer();
    EXPECT_TRUE(near(layerPixel(layer, 50, 20), Qt::black, 0));  // the left colour in a Meta drag
    EXPECT_TRUE(near(layerPixel(layer, 50, 40), Qt::white, 0));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Redact"));
    EXPECT_FALSE(CanvasViewProbe::previewOutline(window->canvas()));
}

// ---- Canvas resize handles --------------------------------------------------------------------

TEST_F(CanvasSnapResize, TheNewPictureRectKeepsTheUndraggedSidesAndItsLimits)
{
    auto window = plain(100, 80);
    CanvasView &canvas = window->canvas();
    struct Case {
        int handle;
        bool keepRatio;
        QPointF by;
        QRectF expected;
    };
    // Handles 0 and 4 are the low and high corners, 1 and 5 the low and high y sides, 7 and 3 the
    // low and high x sides; y grows upwards. With the ratio kept the larger scale wins: 150 of 100
    // is 1.5, so 80 becomes 120. In the handle 0 row the width would be 20100, a scale of 201, so
    // the height becomes 16080; only then is the width cut to 20000, and the height is not scaled
    // back with it.
    const Case cases[] = {
        {7, false, {30, 0}, QRectF(30, 0, 70, 80)},
        {4, true, {50, 10}, QRectF(0, 0, 150, 120)},
        {4, false, {50, 10}, QRectF(0, 0, 150, 90)},
        {3, false, {-300, 0}, QRectF(0, 0, 1, 80)},       // past the opposite side: 1, never 0
        {1, false, {0, 500}, QRectF(0, 79, 100, 1)},
        {3, false, {30000, 0}, QRectF(0, 0, 20000, 80)},  // growing stops at 20000
        {0, true, {-20000, 0}, QRectF(-19900, -16000, 20000, 16080)},  // the ratio first, then the limit
        {5, false, {10.4, 0.5}, QRectF(0, 0, 100, 81)},   // halves away from zero
        {1, true, {0, -20}, QRectF(0, -20, 100, 100)},    // keeping the ratio is for corners only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        // The two points are the start and the current position of the drag. Their difference does
        // the resizing, so the start need not lie on the handle.
        EXPECT_EQ(canvas.canvasResizeRect(c.handle, c.keepRatio, {50, 40}, QPointF(50, 40) + c.by), c.expected);
    }
}

TEST_F(CanvasSnapResize, AMetaPressNeverTakesAHandleAndAPlainOneKeepsTheLastTool)
{
    auto window = plain(300, 200);
    CanvasView &canvas = window->canvas();
    settings.setTool(Tool::eraser);
    // Clicking with the eraser makes it the last tool used on the canvas; choosing the brush
    // afterwards changes only the setting. The two then differ, which lets the later check tell
    // them apart.
    window->click({150.5, 100.5});
    settings.setTool(Tool::brush);
    runQueuedWork();
    const QPointF handle = onHandle(canvas, 3);
    window->press(handle, Qt::MetaModifier);
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Stroke>(canvas.drag()));
    window->release(handle, Qt::MetaModifier);
    // The Meta press drew with the brush, so the eraser has to be used again before the plain
    // press is tried.
    settings.setTool(Tool::eraser);
    window->click({150.5, 100.5});
    settings.setTool(Tool::brush);
    runQueuedWork();
    window->press(handle);
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::ResizeCanvas>(canvas.drag()));
    // The brush is the chosen tool here, so the eraser can only come from the earlier click:
    // grabbing a handle does not count as using a tool.
    EXPECT_EQ(canvas.dragTool(), Tool::eraser);
    window->release(handle);
}

TEST_F(CanvasSnapResize, DraggingAHandleShowsTheOverlayThenResizesTheCanvasKeepingTheOppositeCorner)
{
    settings.setTool(Tool::brush);
    // A marker in the top-right pixel.
    auto window = CanvasTestWindow::layered({withRect(QSize(100, 80), QRectF(99, 79, 1, 1), Qt::red, Qt::white)});
    settle(*window, 2);
    CanvasView &canvas = window->canvas();
    CanvasResizeOverlay &overlay = CanvasViewProbe::resizeOverlay(canvas);
    // Remembered before the press so that scrolling at any moment of the drag would show up as a
    // difference.
    const QPointF origin = window->clip().boundsOrigin();
    // Handle 0 is the low corner, so moving it by (−20, −10) adds 20 to the width and 10 to the
    // height while the corner at (100, 80) stays fixed.
    const QPointF handle = onHandle(canvas, 0);
    window->press(handle);
    // Qt clips a child widget to its parent. Under the scroll view the overlay can therefore show
    // a box that reaches beyond the canvas widget; after the release it returns to the canvas.
    EXPECT_EQ(overlay.parentWidget(), &window->scroll());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.label, QStringLiteral("100 × 80"));
    window->dragTo(handle + QPointF(-20, -10));
    EXPECT_EQ(overlay.label, QStringLiteral("120 × 90"));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(120, 90));
    // The box is the new picture in the overlay's own coordinates.
    const QRectF box = canvas.viewFlip().toWidget(canvas.viewRect(QRectF(-20, -10, 120, 90)));
    EXPECT_EQ(overlay.box, QRectF(canvas.mapTo(&window->scroll(), box.topLeft()), box.size()));
    window->dragTo(handle + QPointF(-2000, -1000));  // far outside: no autoscroll
    EXPECT_EQ(window->clip().boundsOrigin(), origin);
    // Comes back from the far point first, so the release commits 120 by 90 and not the size of
    // the long drag.
    window->dragTo(handle + QPointF(-20, -10));
    window->release(handle + QPointF(-20, -10));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.parentWidget(), &canvas);
    CanvasModel &model = window->model();
    EXPECT_EQ(QSize(model.width, model.height), QSize(120, 90));
    // The picture's origin moved by (−20, −10), so the marker's old pixel (99, 79) is now (119,
    // 89).
    EXPECT_TRUE(near(layerPixel(model.activeLayer(), 119, 89), Qt::red, 0));  // the top-right stayed
    EXPECT_EQ(layerPixel(model.activeLayer(), 0, 0).alpha(), 0);             // the new area is clear
    runQueuedWork();
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Resize Canvas"));
}

TEST_F(CanvasSnapResize, ASizePastThePicturesLimitLeavesItAsItWasWithoutAStepOrABeep)
{
    settings.setTool(Tool::brush);
    QList<QImage> layers;
    for (int i = 0; i < 6; ++i)
        layers.append(TestImages::filled(100, 80, Qt::white));
    auto window = CanvasTestWindow::layered(layers);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    ScopedBeepCounter beeps;
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    const QPointF handle = onHandle(canvas, 4);
    window->press(handle);
    window->dragTo(handle + QPointF(30000, 30000));
    // Each side alone is held at 20000, so the drag still offers a size. The refusal comes only at
    // the release, from a further limit on the picture, and leaves 100 by 80 in place.
    EXPECT_EQ(CanvasViewProbe::resizeOverlay(canvas).label, QStringLiteral("20000 × 20000"));
    window->release(handle + QPointF(30000, 30000));
    // Run before the checks so that a step or a resize put off to the queue would still be caught.
    runQueuedWork();
    EXPECT_EQ(QSize(window->model().width, window->model().height), QSize(100, 80));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_FALSE(CanvasViewProbe::resizeOverlay(canvas).isVisible());
}

} // namespace
