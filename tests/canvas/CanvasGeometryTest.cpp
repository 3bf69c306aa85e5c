/*
 * Checks the arithmetic that ties zoom, scroll position and frame size together: fitting, zooming
 * about a point, centring, overhang and the mapping between canvas, view and widget points. Most
 * tests make a window with fitting switched off, set a zoom and scroll position, trigger one
 * change and compare with numbers worked out from the picture size and the pad around it.
 * Automatic refits are queued, so tests of them run the queue before looking at the result. Canvas
 * and view y run upwards, widget and scroll bar y downwards.
 */
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CenteringClipView.h"
#include "canvas/RectContains.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CanvasGeometry : public CanvasFixture {
};

// A window whose fitting is left to the test (no refit queued by the set-up).
std::unique_ptr<CanvasTestWindow> unfitted(int width, int height, QSize size = QSize(1000, 800))
{
    auto window = CanvasTestWindow::blank(width, height, size);
    window->status().setFitsWindow(false);
    runQueuedWork();
    return window;
}

// The room for the picture is the window side less two pads of 40 and 1 more: 1000 gives 919 and
// 800 gives 719. The smaller ratio wins, so 4000 by 3000 takes 919 / 4000 = 0.2298 over 719 / 3000
// = 0.2397, and 100 by 100 takes 7.19 over 9.19. Where the deciding setting is off, the zoom is 1.
TEST_F(CanvasGeometry, FitFollowsTheSettingThatDecidesForTheSizeOfThePicture)
{
    struct Case {
        const char *name;
        int width, height;
        bool zoomToFit, shrinkToFit, bothWays;
        double zoom;
    };
    const Case cases[] = {
        {"large, shrink on", 4000, 3000, false, true, false, 919.0 / 4000},
        {"large, shrink off", 4000, 3000, true, false, false, 1},
        {"small, zoom on", 100, 100, true, false, false, 7.19},
        {"small, zoom off", 100, 100, false, true, false, 1},
        {"large, both ways", 4000, 3000, false, false, true, 919.0 / 4000},
        {"small, both ways", 100, 100, false, false, true, 7.19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setZoomToFit(c.zoomToFit);
        settings.setShrinkToFit(c.shrinkToFit);
        auto window = unfitted(c.width, c.height);
        CanvasView &canvas = window->canvas();
        canvas.setFitsBothWays(c.bothWays);
        // Starts from a zoom that no case expects, so a fit that did nothing would be noticed.
        canvas.setZoom(3);
        canvas.fitToWindow(false);
        EXPECT_NEAR(canvas.zoom(), c.zoom, 1e-12);
        EXPECT_EQ(window->status().zoom(), canvas.zoom());
        // Centred: the picture's middle is the clip's middle.
        const QRectF bounds = window->clip().bounds();
        // The pad is equal on both sides, so the middle of the frame is also the middle of the
        // picture.
        EXPECT_NEAR(bounds.center().x(), canvas.frameSize().width() / 2, 1e-9);
        EXPECT_NEAR(bounds.center().y(), canvas.frameSize().height() / 2, 1e-9);
    }
}

TEST_F(CanvasGeometry, AFitIsPositiveInAScrollViewOfNoSize)
{
    settings.setShrinkToFit(true);
    auto window = unfitted(100, 100);
    window->scroll().resize(0, 0);
    window->canvas().fitToWindow(false);
    EXPECT_NEAR(window->canvas().zoom(), 20.0 / 100, 1e-12);  // 20 points per axis at least
}

TEST_F(CanvasGeometry, AnAutomaticRefitAtFullSizeWithTheSettingOffLeavesZoomAndScrollAlone)
{
    settings.setShrinkToFit(false);
    auto window = unfitted(4000, 3000);
    CanvasView &canvas = window->canvas();
    canvas.setZoom(1);
    window->scroll().horizontalBar()->setValue(700);
    const QPointF origin = window->clip().boundsOrigin();
    // Makes sure the view really scrolled; otherwise an unchanged origin below would prove little.
    ASSERT_EQ(origin.x(), 700);

    // Fitting is switched back on because scheduleRefit queues nothing while it is off.
    window->status().setFitsWindow(true);
    canvas.scheduleRefit();
    runQueuedWork();
    EXPECT_EQ(canvas.zoom(), 1);
    EXPECT_EQ(window->clip().boundsOrigin(), origin);

    canvas.fitToWindow(false);  // an explicit fit re-centres
    EXPECT_EQ(canvas.zoom(), 1);
    EXPECT_NEAR(window->clip().bounds().center().x(), canvas.frameSize().width() / 2, 1e-9);
}

TEST_F(CanvasGeometry, ZoomIsHeldToItsRange)
{
    auto window = unfitted(200, 100);
    CanvasView &canvas = window->canvas();
    // The range is 0.02 to 64, and infinity is held to the upper end like any other large value.
    // The first pair spells out its type so that the bare braces after it can take the same one.
    for (auto [asked, got] : {std::pair{100.0, 64.0}, {0.001, 0.02}, {2.5, 2.5}, {INFINITY, 64.0}}) {
        canvas.setZoom(asked);
        EXPECT_EQ(canvas.zoom(), got) << asked;
        EXPECT_EQ(window->status().zoom(), got);
    }
    // Without a scroll view only the zoom, the frame and the status change.
    auto model = CanvasModel::blank(50, 50);
    EditorStatus status;
    CanvasView alone(*model, status);
    alone.setZoom(100);
    EXPECT_EQ(alone.zoom(), 64);
    // 50 * 64 = 3200 for the picture, plus a pad of 40 on each side.
    EXPECT_EQ(alone.frameSize(), QSizeF(50 * 64 + 80, 50 * 64 + 80));
    EXPECT_EQ(status.zoom(), 64);
    alone.fitToWindow(false);  // nothing to fit into
    EXPECT_EQ(alone.zoom(), 64);
}

TEST_F(CanvasGeometry, ZoomingAboutAPointKeepsTheCanvasPixelUnderIt)
{
    auto window = unfitted(3000, 2000);
    CanvasView &canvas = window->canvas();
    canvas.setZoom(1);
    window->scroll().horizontalBar()->setValue(900);
    window->scroll().verticalBar()->setValue(500);
    const QPointF clipPoint(310, 270);  // where the pointer rests on screen
    // Each step starts from the scroll position the last one left, going both in and out.
    for (double z : {2.0, 7.3, 0.75, 1.5}) {
        SCOPED_TRACE(z);
        const QPointF before = window->canvasPointAtClip(clipPoint);
        // The canvas widget moves inside the clip as it scrolls, so its position is subtracted
        // before converting to view coordinates.
        const QPointF anchor = canvas.viewPointOfWidget(clipPoint - QPointF(canvas.pos()));
        canvas.setZoom(z, anchor);
        const QPointF after = window->canvasPointAtClip(clipPoint);
        // The drift in canvas units times the zoom is the drift on screen. Scroll bars hold whole
        // numbers, so up to half a point may be lost to rounding; at zoom 2 that is a quarter of a
        // canvas pixel.
        EXPECT_LE(std::abs(after.x() - before.x()) * z, 0.5 + 1e-9);
        EXPECT_LE(std::abs(after.y() - before.y()) * z, 0.5 + 1e-9);
    }
    // Without a point the middle of the visible area stays.
    const QPointF before = canvas.canvasPoint(window->clip().bounds().center());
    canvas.setZoom(3);
    const QPointF after = canvas.canvasPoint(window->clip().bounds().center());
    EXPECT_LE(std::abs(after.x() - before.x()) * 3, 0.5);
    EXPECT_LE(std::abs(after.y() - before.y()) * 3, 0.5);
}

TEST_F(CanvasGeometry, ZoomingAboutAPointNearTheEdgeStopsAtTheConstraint)
{
    auto window = unfitted(3000, 2000);
    CanvasView &canvas = window->canvas();
    canvas.setZoom(1);
    window->scroll().horizontalBar()->setValue(0);
    // Zooming out about the far right would need a negative origin on a scrollable document.
    canvas.setZoom(0.9, canvas.viewPointOfWidget(QPointF(990, 400) - QPointF(canvas.pos())));
    EXPECT_GE(window->clip().boundsOrigin().x(), 0);
}

// An axis on which the frame is smaller than the clip is centred: 220 + 80 = 300 in 500 gives (300
// - 500) / 2 = -100, whatever was proposed. On a larger axis the origin is held between 0 and
// frame less clip: 520 + 80 = 600 allows up to 100, so 50 stays and 400 becomes 100.
TEST_F(CanvasGeometry, ASmallerDocumentIsCentredPerAxis)
{
    struct Case {
        const char *name;
        int width, height;  // the picture; the frame adds 80 at zoom 1
        QRectF proposed;
        QPointF expected;
    };
    const Case cases[] = {
        {"narrow and low", 220, 100, QRectF(0, 0, 500, 400), QPointF(-100, -110)},
        {"wide", 520, 100, QRectF(50, 0, 500, 400), QPointF(50, -110)},
        {"tall and narrow", 220, 900, QRectF(0, 300, 500, 400), QPointF(-100, 300)},
        {"past the end", 520, 900, QRectF(400, 700, 500, 400), QPointF(100, 580)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = unfitted(c.width, c.height, QSize(600, 500));
        window->canvas().setZoom(1);
        const QRectF constrained = window->clip().constrainBoundsRect(c.proposed);
        EXPECT_EQ(constrained.topLeft(), c.expected);
        EXPECT_EQ(constrained.size(), c.proposed.size());
    }
}

TEST_F(CanvasGeometry, TheBarsMirrorTheOriginAndMovingOneScrolls)
{
    settings.setShrinkToFit(false);
    auto window = unfitted(2000, 1500);
    CanvasView &canvas = window->canvas();
    canvas.fitToWindow(false);  // centred at 100 %
    QScrollBar *h = window->scroll().horizontalBar();
    QScrollBar *v = window->scroll().verticalBar();
    const QRectF bounds = window->clip().bounds();
    EXPECT_EQ(h->maximum(), std::lround(canvas.frameSize().width() - bounds.width()));
    EXPECT_EQ(h->value(), std::lround(bounds.x()));
    // The bar counts from the top while the clip's origin counts from the bottom, so the value is
    // what remains of the frame above the visible part.
    EXPECT_EQ(v->value(), std::lround(canvas.frameSize().height() - bounds.height() - bounds.y()));
    // The top of the document is at the top of the bar.
    v->setValue(0);
    EXPECT_EQ(window->clip().bounds().y() + window->clip().height(), canvas.frameSize().height());
    h->setValue(h->maximum());
    EXPECT_EQ(window->clip().bounds().right(), canvas.frameSize().width());
}

TEST_F(CanvasGeometry, AFloatingSelectionPastTheEdgeAddsOverhangWithoutMovingThePicture)
{
    auto window = unfitted(2000, 1500);
    CanvasView &canvas = window->canvas();
    canvas.setZoom(1);
    window->scroll().horizontalBar()->setValue(300);
    const QPointF pictureOnScreen = window->clipPointOf(QPointF(0, 0));
    const QSizeF frame = canvas.frameSize();

    CanvasModel &model = window->model();
    model.floating = FloatingSelection{TestImages::filled(50, 40, Qt::red), QRectF(-30.2, 10, 50, 40), {}, false, {}};
    // Dragging it keeps the view as it is until the release.
    CanvasViewProbe::drag(canvas) = CanvasDrag::MoveFloating{};
    canvas.selectionDidChange();
    EXPECT_EQ(canvas.overhang(), CanvasOverhang{});

    CanvasViewProbe::drag(canvas) = CanvasDrag::None{};
    canvas.selectionDidChange();
    // The sides are left, bottom, right and top, rounded up to whole units: 30.2 past the left
    // edge becomes 31.
    EXPECT_EQ(canvas.overhang(), (CanvasOverhang{31, 0, 0, 0}));
    EXPECT_EQ(canvas.frameSize(), QSizeF(frame.width() + 31, frame.height()));
    // The frame grew by 31 on the left, so the scroll origin has to move by the same amount for
    // the picture to stay put on screen.
    EXPECT_EQ(window->clipPointOf(QPointF(0, 0)), pictureOnScreen);

    // Every side, and an equal overhang does nothing.
    model.floating->rect = QRectF(1990.5, -3, 20, 1510);
    canvas.updateOverhang();
    // Right: 1990.5 + 20 - 2000 = 10.5, rounded up to 11. Top: -3 + 1510 - 1500 = 7. Bottom: 3.
    // The left falls back to 0 because the new rect no longer passes that edge.
    EXPECT_EQ(canvas.overhang(), (CanvasOverhang{0, 3, 11, 7}));
    EXPECT_EQ(window->clipPointOf(QPointF(0, 0)), pictureOnScreen);
    model.floating.reset();
    canvas.updateOverhang();
    EXPECT_EQ(canvas.overhang(), CanvasOverhang{});
    EXPECT_EQ(canvas.frameSize(), frame);
}

TEST_F(CanvasGeometry, TriggersWithinOneTurnGiveOneFit)
{
    settings.setShrinkToFit(true);
    auto window = CanvasTestWindow::blank(4000, 3000);
    runQueuedWork();
    CanvasView &canvas = window->canvas();
    int fits = 0;
    // The zoom changes with each fit here, so counting the signal counts the fits.
    QObject::connect(&window->status(), &EditorStatus::zoomChanged, [&] { ++fits; });

    window->resize(900, 700);                    // the scroll view's frame
    window->model().onSizeChange();              // the model's size
    window->model().floating = FloatingSelection{TestImages::filled(10, 10, Qt::red), QRectF(-5, 0, 10, 10), {}, false, {}};
    canvas.updateOverhang();                     // the overhang
    EXPECT_TRUE(CanvasViewProbe::refitPending(canvas));
    EXPECT_EQ(fits, 0);
    runQueuedWork();
    EXPECT_EQ(fits, 1);
    // The one fit must use all three changes: 900 - 81 = 819 and 700 - 81 = 619 for the room, and
    // 4000 + 5 for the width with its overhang. 819 / 4005 = 0.2045 is the smaller ratio.
    EXPECT_NEAR(canvas.zoom(), std::min(819.0 / 4005, 619.0 / 3000), 1e-12);

    // Without fitting nothing is queued.
    window->status().setFitsWindow(false);
    canvas.scheduleRefit();
    EXPECT_FALSE(CanvasViewProbe::refitPending(canvas));
}

TEST_F(CanvasGeometry, FullViewMovesThePadAndRefitsAFittedPicture)
{
    settings.setShrinkToFit(true);
    auto window = CanvasTestWindow::blank(4000, 3000);
    runQueuedWork();
    CanvasView &canvas = window->canvas();
    EXPECT_EQ(canvas.pad(), 40);
    EXPECT_NEAR(canvas.zoom(), 919.0 / 4000, 1e-12);

    window->status().setFocused(true);
    EXPECT_EQ(canvas.pad(), 40);  // one turn later
    runQueuedWork();
    EXPECT_EQ(canvas.pad(), 20);
    // With a pad of 20 the room is 1000 - 2 * 20 - 1 = 959.
    EXPECT_NEAR(canvas.zoom(), 959.0 / 4000, 1e-12);

    window->status().setFocused(false);
    runQueuedWork();
    EXPECT_EQ(canvas.pad(), 40);
    EXPECT_NEAR(canvas.zoom(), 919.0 / 4000, 1e-12);

    // A view made in Full View starts with the narrow pad.
    auto second = CanvasTestWindow::blank(10, 10);
    EXPECT_EQ(second->canvas().pad(), 40);
    // Full View is set on the first window, yet the third one starts with the narrow pad: the last
    // state carries over to new windows, which is why the fixture clears it around each test.
    window->status().setFocused(true);
    auto third = CanvasTestWindow::blank(10, 10);
    EXPECT_EQ(third->canvas().pad(), 20);
}

TEST_F(CanvasGeometry, MappingRoundTripsAndWholeViewCoordinatesFallOnPixelEdges)
{
    auto window = unfitted(300, 200);
    CanvasView &canvas = window->canvas();
    canvas.setZoom(2.5);
    const QPointF c(12.25, 7.5);
    const QPointF v = canvas.viewPoint(c);
    EXPECT_EQ(v, QPointF(40 + 12.25 * 2.5, 40 + 7.5 * 2.5));
    EXPECT_EQ(canvas.canvasPoint(v), c);
    // The rect maps to (40, 40) with size 25 by 10, and the dirty area adds 3 on every side for
    // what is drawn beyond it.
    EXPECT_EQ(canvas.dirtyRect(QRectF(0, 0, 10, 4)), QRectF(37, 37, 31, 16));
    EXPECT_EQ(canvas.pictureRect(), QRectF(40, 40, 750, 500));
    // The widget is the frame rounded up; the y flip is about the widget's height.
    EXPECT_EQ(canvas.height(), int(std::ceil(canvas.frameSize().height())));
    EXPECT_EQ(canvas.widgetPoint(QPointF(5, 0)), QPointF(5, canvas.height()));

    // Canvas rects hold points on their minimum edges, not on the maximum ones.
    const QRectF r(10, 20, 30, 40);
    EXPECT_TRUE(rectContains(r, QPointF(10, 20)));
    EXPECT_FALSE(rectContains(r, QPointF(40, 30)));
    EXPECT_FALSE(rectContains(r, QPointF(20, 60)));
    EXPECT_TRUE(rectContains(r, QPointF(39.999, 59.999)));
    // A rect without width holds no point, not even one on its left edge.
    EXPECT_FALSE(rectContains(QRectF(5, 5, 0, 3), QPointF(5, 6)));
}

} // namespace
