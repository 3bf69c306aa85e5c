// The mouse state machine: what a press checks first, the tools that act at once, panning and
// autoscrolling, one undo step per gesture, and drags whose release never comes.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CenteringClipView.h"
#include "platform/beep/SystemBeep.h"
#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CanvasGestures : public CanvasToolFixture {};

// Idle means that the drag variant holds None. Tests ask it straight after a press to show that no
// gesture began, and after a release or a lost one to show that the gesture ended.
bool isIdle(CanvasView &canvas)
{
    return CanvasDrag::isNone(canvas.drag());
}

// The release is sent and the queued work run before the undo stack and the pixel are read. A
// stroke begun by mistake would register its step only at the end of the gesture, so a look right
// after the press would miss it.
TEST_F(CanvasGestures, APressWithTheAdjustCardOpenTakesTheFocusAndStartsNothing)
{
    struct Case {
        bool welcome;
        int leaves;
    };
    // The callback for leaving the welcome state is counted: no call when the state was off,
    // exactly one when it was on. The press is swallowed in both cases.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.welcome);
        auto window = CanvasTestWindow::blank(200, 100);
        window->showActive();
        settle(*window, 1);
        window->status().setAdjusting(true);
        window->status().setIsWelcome(c.welcome);
        window->press({50.5, 50.5});
        EXPECT_EQ(QApplication::focusWidget(), &window->canvas());
        EXPECT_EQ(window->leaveWelcomeCalls, c.leaves);
        EXPECT_TRUE(isIdle(window->canvas()));
        EXPECT_FALSE(CanvasViewProbe::pending(window->canvas()));
        window->release({50.5, 50.5});
        runQueuedWork();
        EXPECT_FALSE(window->undo().canUndo());
        // The blank picture starts fully transparent, so alpha 0 under the press means that no
        // paint reached the layer.
        EXPECT_EQ(layerPixel(window->model().activeLayer(), 50, 50).alpha(), 0);
    }
}

// Both presses land on the same point with the same tool. The only difference between them is the
// playback, so the missing stroke of the first press can be put down to nothing else.
TEST_F(CanvasGestures, APressDuringPlaybackOnlyStopsItAndTheNextOneStartsTheTool)
{
    auto window = CanvasTestWindow::animation({0.5, 0.5}, 40, 30);
    settle(*window, 1);
    window->canvas().togglePlay();
    // Guards the test itself: if playback had not started, the checks after the press would pass
    // without anything having been stopped.
    ASSERT_TRUE(window->status().playingFrame());
    window->press({10.5, 10.5});
    EXPECT_FALSE(window->status().playingFrame());
    EXPECT_TRUE(isIdle(window->canvas()));
    window->release({10.5, 10.5});
    window->press({10.5, 10.5});
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Stroke>(window->canvas().drag()));
    window->release({10.5, 10.5});
}

// The two colours differ, so the pixel tells which one was used. Size 6 around (50.5, 50.5)
// reaches well past pixel (50, 50), which can therefore be compared with a tolerance of 0.
TEST_F(CanvasGestures, AMetaPressPaintsInTheRightColourAndPutsItFirstInTheRecentColours)
{
    settings.setPrimary(Qt::red);
    settings.setSecondary(Qt::blue);
    settings.setSize(6);
    auto window = CanvasTestWindow::blank(100, 100);
    settle(*window, 1);
    window->click({50.5, 50.5}, Qt::MetaModifier);
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 50, 50), Qt::blue, 0));
    // An assertion and not an expectation, because first() on an empty list is not allowed.
    ASSERT_FALSE(settings.recentColors().isEmpty());
    // Compared as text: QColor's own == also tells apart equal colours that are stored in
    // different colour specs.
    EXPECT_EQ(hexString(settings.recentColors().first()), hexString(Qt::blue));
}

// The list holds tools that would each leave a different trace if Space were ignored: a stroke, a
// fill, a selection or a new zoom. The checks after the release look for all of these at once.
TEST_F(CanvasGestures, WithTheSpaceBarDownAnyToolPansAndTheRecentColoursStayAlone)
{
    for (const Tool tool : {Tool::brush, Tool::fill, Tool::eraser, Tool::magicWand, Tool::zoom}) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        settings.setTool(tool);
        // Seeded with a known colour, so that a press which added the current colour in front of
        // it would change the list.
        settings.setRecentColors({Qt::green});
        auto window = CanvasTestWindow::blank(2000, 1500);
        settle(*window, 1);
        // The flag is set directly through the probe, with no key event, so the test does not
        // depend on the keyboard focus.
        CanvasViewProbe::spaceDown(window->canvas()) = true;
        window->press({500.5, 500.5});
        EXPECT_TRUE(std::holds_alternative<CanvasDrag::Pan>(window->canvas().drag()));
        // The tool of the gesture is kept apart from the chosen one: the settings still name the
        // brush or the eraser while the drag runs as the hand.
        EXPECT_EQ(window->canvas().dragTool(), Tool::hand);
        window->release({500.5, 500.5});
        EXPECT_EQ(settings.recentColors(), QList<QColor>{QColor(Qt::green)});
        // Matters for the zoom tool, which would have gone from 1 to 1.5 on a plain click.
        EXPECT_EQ(window->canvas().zoom(), 1);
        EXPECT_FALSE(window->undo().canUndo());
    }
}

// The press at (10.3, 4.8) is off both grids. At size 1 it goes to the centre of the pixel it is
// in, (10.5, 4.5); at size 2 to the nearest corner, (10, 5). An even width then covers whole
// pixels on both sides of the point.
TEST_F(CanvasGestures, ThePencilStartsOnAPixelCentreAtOddSizesAndOnACornerAtEvenOnes)
{
    settings.setTool(Tool::pencil);
    struct Case {
        double size;
        QPointF start;
    };
    for (const Case c : {Case{1, {10.5, 4.5}}, Case{2, {10, 5}}}) {
        settings.setSize(c.size);
        auto window = CanvasTestWindow::blank(100, 100);
        settle(*window, 4);
        window->press({10.3, 4.8});
        // This points into the view's own drag value, so it has to be read before the release
        // replaces that value.
        const auto *stroke = std::get_if<CanvasDrag::Stroke>(&window->canvas().drag());
        ASSERT_TRUE(stroke);
        EXPECT_EQ(stroke->points, QList<QPointF>{c.start}) << c.size;
        window->release({10.3, 4.8});
    }
}

// A plain click goes one step up, Alt or Meta one step down. Each case has its own window, so no
// zoom or scroll position carries over to the next.
TEST_F(CanvasGestures, TheZoomToolStepsAlongTheLadderAboutThePress)
{
    settings.setTool(Tool::zoom);
    struct Case {
        double zoom;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // From 1 the neighbours are 1.5 and 2/3. The ends, 64 and 0.05, stay where they are. A zoom
    // between two steps, such as 0.7, goes to the nearest step in the asked direction, 1 or 2/3,
    // and not a full step beyond it.
    const Case cases[] = {
        {1, Qt::NoModifier, 1.5},      {1, Qt::AltModifier, 2.0 / 3}, {1, Qt::MetaModifier, 2.0 / 3},
        {64, Qt::NoModifier, 64},      {0.05, Qt::AltModifier, 0.05}, {0.7, Qt::NoModifier, 1},
        {0.7, Qt::AltModifier, 2.0 / 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << int(c.modifiers));
        auto window = CanvasTestWindow::blank(400, 300);
        settle(*window, c.zoom);
        // Switched on first, so that the click has to clear it. That holds at 64 and 0.05 too,
        // where the zoom itself does not change.
        window->status().setFitsWindow(true);
        const QPointF point(130.5, 70.5);
        // Taken before the click, since the zoom changes where canvas points fall in the clip.
        const QPointF onScreen = window->clipPointOf(point);
        window->click(point, c.modifiers);
        EXPECT_DOUBLE_EQ(window->canvas().zoom(), c.expected);
        EXPECT_FALSE(window->status().fitsWindow());
        EXPECT_TRUE(isIdle(window->canvas()));
        // The pixel under the press stays under it (to half a point), unless the small picture
        // is centred in the clip.
        if (c.expected * 400 > 1000) {
            const QPointF after = window->clipPointOf(point);
            EXPECT_NEAR(after.x(), onScreen.x(), 0.5);
            EXPECT_NEAR(after.y(), onScreen.y(), 0.5);
        }
    }
}

// The layer is one flat red, so at tolerance 0 the wand always picks the whole 100 x 80 picture.
// Together with the old 30 x 20 selection, each modifier then has its own outcome: Shift with Alt
// keeps the common part, Shift joins them, Alt takes the picture away from the selection and
// leaves none, and no modifier replaces it.
TEST_F(CanvasGestures, TheMagicWandCombinesByTheModifiersOfThePress)
{
    settings.setTool(Tool::magicWand);
    settings.setTolerance(0);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::optional<QRectF> bounds;
    };
    const Case cases[] = {
        {Qt::ShiftModifier | Qt::AltModifier, QRectF(10, 10, 30, 20)},  // intersect: nothing added outside
        {Qt::ShiftModifier, QRectF(0, 0, 100, 80)},
        {Qt::AltModifier, std::nullopt},
        {Qt::NoModifier, QRectF(0, 0, 100, 80)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        auto window = CanvasTestWindow::layered({TestImages::filled(100, 80, Qt::red)});
        settle(*window, 1);
        select(window->model(), QRectF(10, 10, 30, 20));
        // The click is outside the old selection, which shows that the result depends on the area
        // picked and not on whether the press hits the selection.
        window->click({70.5, 60.5}, c.modifiers);
        const std::optional<Selection> &selection = window->model().selection;
        // Must stop the test on a mismatch, because the bounds are read through the optional next.
        ASSERT_EQ(selection.has_value(), c.bounds.has_value());
        if (c.bounds) {
            EXPECT_EQ(selection->bounds, *c.bounds);
        }
        runQueuedWork();
        // The step is recorded for Alt as well, where the click ended with no selection at all.
        EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Magic Wand"));
    }
}

// The picture covers x from 0 up to but not including 100, and y from 0 up to but not including
// 80. A point exactly on the far edges belongs to no pixel, while (0, 0) belongs to the first one.
TEST_F(CanvasGestures, TheMagicWandTakesNothingOnThePicturesRightOrTopEdge)
{
    settings.setTool(Tool::magicWand);
    struct Case {
        QPointF point;
        bool selects;
    };
    // The point at x = -0.01 is there for the rounding: cut toward zero it would become column 0
    // and select, so it has to be rounded down or tested before the conversion.
    for (const Case c : {Case{{100, 40}, false}, Case{{50, 80}, false}, Case{{-0.01, 40}, false},
                         Case{{99.99, 79.99}, true}, Case{{0, 0}, true}}) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        auto window = CanvasTestWindow::layered({TestImages::filled(100, 80, Qt::red)});
        settle(*window, 1);
        window->click(c.point);
        runQueuedWork();
        EXPECT_EQ(window->model().selection.has_value(), c.selects);
        // A click that picks nothing must not leave an empty step on the undo stack either.
        EXPECT_EQ(window->undo().canUndo(), c.selects);
    }
}

TEST_F(CanvasGestures, TheMagicWandFollowsTheActiveLayerNotTheLayersBelow)
{
    settings.setTool(Tool::magicWand);
    settings.setTolerance(0);
    // Below: green in the left quarter, red elsewhere. Active: transparent left half, blue right.
    const QImage below = withRect(QSize(100, 40), QRectF(0, 0, 25, 40), Qt::green, Qt::red);
    const QImage active = withRect(QSize(100, 40), QRectF(50, 0, 50, 40), Qt::blue);
    auto window = CanvasTestWindow::layered({below, active});
    settle(*window, 1);
    window->click({5.5, 5.5});
    ASSERT_TRUE(window->model().selection);
    // The width tells the sources apart. The transparent half of the active layer is 50 wide; a
    // wand that read the flattened picture would meet the edge between green and red and stop at
    // 25.
    EXPECT_EQ(window->model().selection->bounds, QRectF(0, 0, 50, 40));
}

// Covers the whole life of a step: none while the button is down, one after the release, then undo
// and redo compared with the pictures before and after.
TEST_F(CanvasGestures, OneGestureIsOneUndoStepNamedByItsTool)
{
    struct Case {
        Tool tool;
        const char *name;
    };
    const Case cases[] = {{Tool::pencil, "Pencil"}, {Tool::brush, "Brush"}, {Tool::highlighter, "Highlighter"},
                          {Tool::blur, "Blur"},     {Tool::eraser, "Erase"}, {Tool::spray, "Airbrush"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setTool(c.tool);
        settings.setSize(4);
        // Stripes, because the blur tool would change nothing on a flat colour and the later check
        // for a changed picture would fail.
        const QImage original = TestImages::stripes(200, 100, 5);
        auto window = CanvasTestWindow::layered({original});
        settle(*window, 1);
        QSignalSpy done(&window->undo(), &UndoManager::changeDone);
        window->press({10.5, 50.5});
        // The 200 moves run from x 10.5 to 190.5, the x of the release, with a wobble of up to 6
        // in height. Every twentieth move lets the event loop turn, ten turns in all, so the
        // gesture spans many of them.
        for (int i = 1; i <= 200; ++i) {
            window->dragTo({10.5 + i * 0.9, 50.5 + (i % 7)});
            if (i % 20 == 0)
                oneTurn();  // a step registered now would close at the turn and be counted
        }
        runQueuedWork();
        // Still nothing, even after the queue has been emptied: only the release may close the
        // step.
        EXPECT_EQ(done.count(), 0);
        window->release({190.5, 50.5});
        runQueuedWork();
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(window->undo().undoActionName(), QString::fromLatin1(c.name));
        EXPECT_TRUE(isIdle(window->canvas()));
        // The picture at the press was kept apart from the pixels the gesture wrote.
        const QImage painted = window->model().activeLayer().backing().copy();
        EXPECT_FALSE(TestImages::imagesNear(painted, original));
        window->undo().undo();
        EXPECT_TRUE(TestImages::imagesNear(window->model().activeLayer().backing(), original));
        window->undo().redo();
        EXPECT_TRUE(TestImages::imagesNear(window->model().activeLayer().backing(), painted));
    }
}

// One click gives two steps, in this order: the floating pixels are put down first and the fill
// then works on the layer that includes them. Undoing once must therefore take back the fill alone
// and leave the drop on top of the stack.
TEST_F(CanvasGestures, ThePaintBucketOverAFloatingSelectionDropsItThenFills)
{
    settings.setTool(Tool::fill);
    settings.setPrimary(Qt::blue);
    auto window = CanvasTestWindow::layered({TestImages::filled(100, 80, Qt::white)});
    settle(*window, 1);
    window->model().floating = floatingAt(QRectF(10, 10, 20, 20), Qt::red);
    // The floating selection was assigned straight to the model's field, so the notification is
    // called by hand.
    window->model().onSelectionChange();
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    window->click({15.5, 15.5});
    runQueuedWork();
    EXPECT_EQ(done.count(), 2);
    EXPECT_FALSE(window->model().floating);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Fill"));
    // Put down, the selection's pixels are filled; its outline stays the selection.
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 15, 15), Qt::blue, 0));
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 70, 60), Qt::white, 0));
    window->undo().undo();
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Drop Selection"));
}

TEST_F(CanvasGestures, RemovingTheBackgroundOfATransparentPixelBeepsOnceAndAddsNothing)
{
    settings.setTool(Tool::cutout);
    auto window = CanvasTestWindow::blank(100, 80);
    settle(*window, 1);
    // Created after the window has settled and before the click, so that the count covers the
    // click and the work it queues.
    ScopedBeepCounter beeps;
    window->click({30.5, 30.5});
    runQueuedWork();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(window->undo().canUndo());
}

// The events are sent in clip coordinates, since the canvas itself moves during a pan and a canvas
// point would no longer name the same place on screen.
TEST_F(CanvasGestures, TheHandMovesThePictureWithThePointerAndStopsAtTheEdge)
{
    settings.setTool(Tool::hand);
    auto window = CanvasTestWindow::blank(2000, 1500);
    settle(*window, 1);
    CenteringClipView &clip = window->clip();
    const QPointF start(500, 400);
    // The canvas point first under the pointer; the test follows it to see how far the picture
    // went.
    const QPointF under = window->canvasPointAtClip(start);
    window->sendMouseAtClip(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window->canvas().cursor().shape(), Qt::ClosedHandCursor);
    // Qt's move events name no button as their cause; the held one appears only in the second
    // argument, the button state.
    window->sendMouseAtClip(QEvent::MouseMove, start + QPointF(0, 30), Qt::NoButton, Qt::LeftButton);
    const QPointF moved = window->clipPointOf(under);
    EXPECT_NEAR(moved.x(), start.x(), 0.5);
    EXPECT_NEAR(moved.y(), start.y() + 30, 0.5);  // 30 points down on screen

    // Far past the top of the content: the clip stops at its limit and stays there.
    window->sendMouseAtClip(QEvent::MouseMove, start + QPointF(-40, 5000), Qt::NoButton, Qt::LeftButton);
    const QPointF limit = clip.boundsOrigin();
    // The origin grows upwards, so pulling the picture down raises it until the top of the clip
    // meets the top of the frame. That is the height of the frame less the height of the clip.
    EXPECT_DOUBLE_EQ(limit.y(), window->canvas().frameSize().height() - clip.height());
    // Only the height differs from the move before, so an origin that still shifts would mean that
    // the limit does not hold.
    window->sendMouseAtClip(QEvent::MouseMove, start + QPointF(-40, 6000), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(clip.boundsOrigin(), limit);
    window->sendMouseAtClip(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(isIdle(window->canvas()));
}

// The picture is much larger than the visible part, which leaves room to scroll. The distance
// outside is the distance scrolled: 20 points past the right edge move the origin by 20, once for
// the event.
TEST_F(CanvasGestures, ADragOutsideTheVisiblePartScrollsByTheDistanceOutsideOnlyOnDragEvents)
{
    settings.setTool(Tool::pencil);
    auto window = CanvasTestWindow::blank(3000, 2000);
    settle(*window, 1);
    CenteringClipView &clip = window->clip();
    window->sendMouseAtClip(QEvent::MouseButtonPress, {500, 400}, Qt::LeftButton, Qt::LeftButton);
    const QPointF before = clip.boundsOrigin();
    CanvasView &canvas = window->canvas();
    // At mid-height the pointer is outside on one side only, so the vertical origin has to stay
    // exactly as it was.
    const QPointF outside(clip.bounds().right() + 20, clip.bounds().center().y());
    window->sendMouse(QEvent::MouseMove, canvas.canvasPoint(outside), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(clip.boundsOrigin().x(), before.x() + 20);
    EXPECT_DOUBLE_EQ(clip.boundsOrigin().y(), before.y());

    const QPointF scrolled = clip.boundsOrigin();
    QTest::qWait(100);  // resting outside: no timer scrolls on
    EXPECT_EQ(clip.boundsOrigin(), scrolled);
    window->sendMouseAtClip(QEvent::MouseMove, {600, 300}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(clip.boundsOrigin(), scrolled);
    window->sendMouseAtClip(QEvent::MouseButtonRelease, {600, 300}, Qt::LeftButton, Qt::NoButton);
}

// Four ways to lose the release, each with its own tool and step name. In every case the gesture
// must close as one step and keep what was drawn. The spray goes with the dialog, where the test
// first makes sure that its timer is running.
TEST_F(CanvasGestures, ADragWhoseReleaseIsLostEndsAsTheReleaseWould)
{
    enum class Loss { modalDialog, moveWithoutButton, hidden, deactivated };
    struct Case {
        Loss loss;
        Tool tool;
        const char *step;
    };
    const Case cases[] = {{Loss::modalDialog, Tool::spray, "Airbrush"},
                          {Loss::moveWithoutButton, Tool::brush, "Brush"},
                          {Loss::hidden, Tool::eraser, "Erase"},
                          {Loss::deactivated, Tool::highlighter, "Highlighter"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        settings.setTool(c.tool);
        auto window = CanvasTestWindow::layered({TestImages::filled(200, 100, Qt::white)});
        window->showActive();
        settle(*window, 1);
        CanvasView &canvas = window->canvas();
        QSignalSpy done(&window->undo(), &UndoManager::changeDone);
        window->press({20.5, 50.5});
        window->dragTo({60.5, 50.5});
        ASSERT_FALSE(isIdle(canvas));
        // Both windows are declared outside the switch so that they are still there during the
        // checks; one destroyed with its case could hand the activation back too early. The dialog
        // also goes before its parent, which would otherwise delete it a second time.
        std::unique_ptr<QDialog> dialog;
        QWidget other;
        switch (c.loss) {
        case Loss::modalDialog:
            EXPECT_TRUE(CanvasViewProbe::sprayTimer(canvas).isActive());
            dialog = std::make_unique<QDialog>(window.get());
            // Shown with show() and not exec(), which would block here until the dialog was
            // closed.
            dialog->setWindowModality(Qt::WindowModal);
            dialog->show();
            break;
        case Loss::moveWithoutButton:
            // A move that reports no held button is the first sign that the release went
            // elsewhere.
            window->sendMouse(QEvent::MouseMove, {80.5, 50.5}, Qt::NoButton, Qt::NoButton);
            break;
        case Loss::hidden:
            window->hide();
            break;
        case Loss::deactivated:
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            break;
        }
        // Checked before the queued work runs, so the gesture must not need that work in order to
        // end.
        EXPECT_TRUE(isIdle(canvas));
        EXPECT_FALSE(CanvasViewProbe::sprayTimer(canvas).isActive());
        if (!dialog) {
            EXPECT_FALSE(canvas.isBusy());
        }
        runQueuedWork();
        // Exactly one: the loss may neither drop the step nor register it again when the window
        // later closes.
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(window->undo().undoActionName(), QString::fromLatin1(c.step));
        // The stroke ends where the drag last was.
        if (c.tool != Tool::spray) {
            EXPECT_NE(layerPixel(window->model().activeLayer(), 60, 50), QColor(Qt::white));
        }
        if (dialog)
            dialog->close();
    }
}

} // namespace
