/*
 * Checks a canvas view's frame playback, its moving selection outline, the selection size it
 * reports and when it counts as busy. A typical test changes the model or the status, calls the
 * view, then reads the result from EditorStatus or, for inner state such as timers and the drag,
 * through CanvasViewProbe. Model fields are often written directly, so the test itself calls
 * onSelectionChange or selectionDidChange before it looks at the view. Repaints arrive through the
 * event queue, so runQueuedWork has to run between a change and a look at the recorded regions.
 */
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "objects/ColorString.h"
#include "platform/Rounding.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CanvasPlayback : public CanvasFixture {
protected:
    CanvasPlayback() : CanvasFixture(Tool::rectSelect) {}
};

TEST_F(CanvasPlayback, EachFrameShowsForItsOwnDelayAndPlaybackLoops)
{
    auto window = CanvasTestWindow::animation({0.1, 0.5, 0.1});
    CanvasView &canvas = window->canvas();
    QTimer &timer = CanvasViewProbe::playTimer(canvas);
    // At each step the timer still holds the interval the previous frame was shown for.
    QList<int> frames;
    QList<int> shownFor;
    // The recording hangs on the status signal rather than on timer ticks, so it also catches
    // frame 0, which togglePlay shows before the timer has fired.
    QObject::connect(&window->status(), &EditorStatus::playingFrameChanged, [&] {
        // The signal also comes when playback stops, with no frame set, and the dereference below
        // needs one.
        if (!window->status().playingFrame())
            return;
        // The first frame has no predecessor, so shownFor stays one entry shorter than frames:
        // four frames give three intervals.
        if (!frames.isEmpty())
            shownFor.append(timer.interval());
        frames.append(*window->status().playingFrame());
    });
    canvas.togglePlay();
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    // Reaching the fourth frame takes 0.1 + 0.5 + 0.1 = 0.7 seconds; the ten second limit only
    // keeps stalled playback from hanging the run. qWait keeps the event loop going, without which
    // the timer could not fire.
    while (frames.size() < 4 && clock.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_GE(frames.size(), 4);
    EXPECT_EQ(frames.mid(0, 4), (QList<int>{0, 1, 2, 0}));
    // Frame delays are in seconds and the timer counts milliseconds, so 0.5 becomes 500. The
    // middle value differs from the others, which shows that each frame uses its own delay.
    EXPECT_EQ(shownFor.mid(0, 3), (QList<int>{100, 500, 100}));
    canvas.stopPlaying();
    EXPECT_FALSE(window->status().playingFrame());
    EXPECT_FALSE(timer.isActive());
}

TEST_F(CanvasPlayback, PlaybackReadsTheFramesAnewAtEachStep)
{
    auto window = CanvasTestWindow::animation({0.2, 0.2});
    CanvasView &canvas = window->canvas();
    // An index past the end must still land on one of the two frames. Both wrapping (5 mod 2) and
    // stopping at the last frame give 1, so this line does not tell them apart.
    canvas.playFrame(5);
    EXPECT_EQ(window->status().playingFrame(), 1);
    // The frame goes away while playback is under way, so a frame count remembered from the start
    // would now be wrong.
    window->model().deleteFrame();
    canvas.playFrame(2);  // the next step finds one frame and stops
    EXPECT_FALSE(window->status().playingFrame());
    EXPECT_FALSE(CanvasViewProbe::playTimer(canvas).isActive());
}

TEST_F(CanvasPlayback, OneFrameNeverPlaysNorDropsTheFloatingSelection)
{
    auto window = CanvasTestWindow::blank(100, 80);
    CanvasModel &model = window->model();
    model.floating = floatingAt(QRectF(10, 10, 20, 20));
    // The floating selection was put into the model directly, so the change has to be announced by
    // hand.
    model.onSelectionChange();
    window->canvas().playFrame(0);
    EXPECT_FALSE(window->status().playingFrame());
    window->canvas().togglePlay();
    EXPECT_FALSE(window->status().playingFrame());
    EXPECT_TRUE(model.floating);
    // Dropping the selection would have left an undo step, so an empty undo stack confirms that
    // nothing was dropped.
    EXPECT_FALSE(window->undo().canUndo());
}

TEST_F(CanvasPlayback, TogglePlayDropsTheFloatingSelectionAndStartsAtTheActiveFrame)
{
    auto window = CanvasTestWindow::animation({0.5, 0.5, 0.5});
    CanvasModel &model = window->model();
    // Frame 2 is neither the first frame nor the one after it, so playback that began at a fixed
    // place would fail the check below.
    model.selectFrame(2);
    model.floating = floatingAt(QRectF(5, 5, 10, 10));
    model.onSelectionChange();
    window->canvas().togglePlay();
    EXPECT_FALSE(model.floating);
    // The drop is a step of its own that the user can undo, not a side effect of playing.
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Drop Selection"));
    EXPECT_EQ(window->status().playingFrame(), 2);
    window->canvas().togglePlay();
    EXPECT_FALSE(window->status().playingFrame());
}

TEST_F(CanvasPlayback, StoppingRedrawsOnlyWhatPlayed)
{
    auto window = CanvasTestWindow::animation({0.5, 0.5});
    // Paints left over from creating the window must be done before the recorder starts, or they
    // would count as caused by stopPlaying.
    runQueuedWork();
    CanvasView &canvas = window->canvas();
    PaintRecorder paints(&canvas);
    canvas.stopPlaying();
    runQueuedWork();
    EXPECT_TRUE(paints.regions.isEmpty());

    canvas.togglePlay();
    runQueuedWork();
    // Starting playback repaints too; clearing here leaves only the paints that stopping causes.
    paints.regions.clear();
    canvas.stopPlaying();
    runQueuedWork();
    EXPECT_FALSE(paints.regions.isEmpty());
}

TEST_F(CanvasPlayback, ResetForANewPictureFitsAndPlaysOnlyAnAnimation)
{
    settings.setShrinkToFit(true);
    settings.setZoomToFit(false);
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto window = animated ? CanvasTestWindow::animation({0.5, 0.5}, 4000, 3000)
                               : CanvasTestWindow::blank(4000, 3000);
        CanvasView &canvas = window->canvas();
        // The next lines set up the opposite of what the reset should leave: not fitting, fitting
        // both ways, zoom 2 and a stale preview outline. A reset that skipped one of them would
        // fail its check.
        window->status().setFitsWindow(false);
        canvas.setFitsBothWays(true);
        canvas.setZoom(2);
        CanvasViewProbe::previewOutline(canvas) = rectPath(QRectF(1, 1, 5, 5));
        canvas.resetForNewPicture();
        EXPECT_TRUE(window->status().fitsWindow());
        EXPECT_FALSE(canvas.fitsBothWays());
        EXPECT_FALSE(CanvasViewProbe::previewOutline(canvas));
        // That is 0.22975, so the zoom of 2 is gone; the tolerance leaves room for rounding error
        // only.
        EXPECT_NEAR(canvas.zoom(), 919.0 / 4000, 1e-12);
        EXPECT_EQ(window->status().playingFrame().has_value(), animated);
        canvas.stopPlaying();
    }
}

TEST_F(CanvasPlayback, TheAntsRunExactlyWhileSomethingIsSelectedAndKeepTheirPhase)
{
    auto window = CanvasTestWindow::blank(200, 100);
    CanvasModel &model = window->model();
    CanvasView &canvas = window->canvas();
    QTimer &ants = CanvasViewProbe::antsTimer(canvas);
    EXPECT_FALSE(ants.isActive());
    select(model, QRectF(10, 10, 50, 30));
    EXPECT_TRUE(ants.isActive());
    EXPECT_EQ(ants.interval(), 120);
    // Calling the tick directly avoids waiting 120 ms for each step. Eleven steps from phase 0
    // pass 8 once and leave 3.
    for (int i = 0; i < 11; ++i)
        canvas.antsTick();
    EXPECT_EQ(CanvasViewProbe::antsPhase(canvas), 3);  // modulo 8

    model.selection.reset();
    model.onSelectionChange();
    EXPECT_FALSE(ants.isActive());
    select(model, QRectF(10, 10, 50, 30));
    EXPECT_TRUE(ants.isActive());
    // Stopping the timer does not reset the phase, so a new selection carries on from 3 instead of
    // jumping back to 0.
    EXPECT_EQ(CanvasViewProbe::antsPhase(canvas), 3);

    // A selection being dragged out, or a floating selection alone, keeps them going.
    model.selection.reset();
    // The preview outline belongs to the view and not to the model, so the view is told directly.
    // The timer is still running from the selection before, so this checks that it is not stopped.
    CanvasViewProbe::previewOutline(canvas) = rectPath(QRectF(0, 0, 5, 5));
    canvas.selectionDidChange();
    EXPECT_TRUE(ants.isActive());
    CanvasViewProbe::previewOutline(canvas).reset();
    model.floating = floatingAt(QRectF(5, 5, 10, 10));
    canvas.selectionDidChange();
    EXPECT_TRUE(ants.isActive());
}

TEST_F(CanvasPlayback, ASelectionPresentAtCreationGetsAntsAndItsSizeAtOnce)
{
    auto model = CanvasModel::blank(200, 100);
    model->selection = Selection::fromPath(rectPath(QRectF(10, 20, 64, 32)), false, 200, 100);
    EditorStatus status;
    // The view takes the model and the status by reference, so both are declared before it and
    // outlive it. No change is announced after this line: the constructor itself must pick up the
    // selection.
    CanvasView view(*model, status);
    EXPECT_TRUE(CanvasViewProbe::antsTimer(view).isActive());
    EXPECT_EQ(status.selectionSize(), QSizeF(64, 32));
}

TEST_F(CanvasPlayback, TheStatusShowsTheSizeOfWhatLeads)
{
    struct Case {
        const char *name;
        bool floating, objects, selection;
        std::optional<QSizeF> size;
    };
    // Every source has a different size, so the reported size names its source. The two objects
    // span (5,5) to (30,20) and (20,15) to (50,40), together (5,5) to (50,40), which is 45 by 35.
    const Case cases[] = {
        {"floating and selection", true, false, true, QSizeF(24, 12)},
        {"objects and selection", false, true, true, QSizeF(45, 35)},
        {"selection", false, false, true, QSizeF(50, 30)},
        {"nothing", false, false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = CanvasTestWindow::blank(200, 100);
        CanvasModel &model = window->model();
        if (c.selection)
            model.selection = Selection::fromPath(rectPath(QRectF(10, 10, 50, 30)), false, 200, 100);
        if (c.floating)
            model.floating = floatingAt(QRectF(3, 4, 24, 12));
        if (c.objects) {
            MarkObject a{.tool = Tool::rectangle, .a = QPointF(5, 5), .b = QPointF(30, 20)};
            MarkObject b{.tool = Tool::ellipse, .a = QPointF(20, 15), .b = QPointF(50, 40)};
            model.activeLayer().objects = {a, b};
            model.activeLayer().objectsDidChange();
            model.selectObjects({a.id, b.id});
        }
        window->canvas().selectionDidChange();
        EXPECT_EQ(window->status().selectionSize(), c.size);
    }
}

TEST_F(CanvasPlayback, AnAntsTickRepaintsOnlyTheOutlinesBox)
{
    auto window = CanvasTestWindow::blank(400, 300);
    runQueuedWork();
    CanvasView &canvas = window->canvas();
    window->status().setFitsWindow(false);
    canvas.setZoom(1);
    select(window->model(), QRectF(30, 40, 50, 20));
    // Selecting repaints as well, so that work is finished before recording starts and only the
    // tick's paint is counted.
    runQueuedWork();
    PaintRecorder paints(&canvas);
    canvas.antsTick();
    runQueuedWork();
    ASSERT_EQ(paints.regions.size(), 1);
    // The expected area takes the same path as the view's own: the outline's box as dirtyRect
    // gives it, turned into widget coordinates, then rounded to whole pixels because paint regions
    // hold integers.
    const QRectF dirty = canvas.viewFlip().toWidget(canvas.dirtyRect(QRectF(30, 40, 50, 20)));
    EXPECT_EQ(paints.regions.first().boundingRect(), Rounding::integralRect(dirty));
}

TEST_F(CanvasPlayback, BusyWhileASheetIsOpenOrADragOrTheAdjustCardIsUnderWay)
{
    auto window = CanvasTestWindow::blank(200, 100);
    CanvasView &canvas = window->canvas();
    EXPECT_FALSE(canvas.isBusy());

    QDialog sheet(window.get());
    sheet.setWindowModality(Qt::WindowModal);
    // show returns at once where exec would block, so the checks can run while the sheet is open.
    sheet.show();
    EXPECT_TRUE(canvas.hasAttachedSheet());
    EXPECT_TRUE(canvas.isBusy());
    sheet.hide();
    EXPECT_FALSE(canvas.isBusy());

    // A modeless window of the same window is no sheet.
    QDialog palette(window.get());
    palette.show();
    EXPECT_FALSE(canvas.isBusy());
    palette.hide();

    window->status().setAdjusting(true);
    EXPECT_TRUE(canvas.isBusy());
    window->status().setAdjusting(false);

    // The drag state is set through the probe, so the check needs no mouse events and depends on
    // no tool.
    CanvasViewProbe::drag(canvas) = CanvasDrag::Pick{};
    EXPECT_TRUE(canvas.isBusy());
    CanvasViewProbe::drag(canvas) = CanvasDrag::None{};
    EXPECT_FALSE(canvas.isBusy());
}

TEST_F(CanvasPlayback, UnderTabsTheSheetBelongsToTheEditorWindowNotTheFrame)
{
    QWidget frame;
    auto *page = new QWidget(&frame);
    // This property marks the page as an editor window, so the search for the host ends here
    // although the page sits inside another widget.
    page->setProperty(CanvasView::editorWindowProperty, true);
    auto model = CanvasModel::blank(50, 50);
    EditorStatus status;
    auto *view = new CanvasView(*model, status);
    view->setParent(page);
    frame.show();
    EXPECT_EQ(view->hostWindow(), page);

    QDialog frameSheet(&frame);
    frameSheet.setWindowModality(Qt::WindowModal);
    frameSheet.show();
    // The sheet on the outer frame stays open for the rest of the test, so the later busy state
    // can come only from the page's own sheet.
    EXPECT_FALSE(view->isBusy());
    QDialog pageSheet(page);
    pageSheet.setWindowModality(Qt::WindowModal);
    pageSheet.show();
    EXPECT_TRUE(view->isBusy());
    // The model and the status are locals declared after the frame, so they are destroyed before
    // it. Left to its parent, the view would be deleted with the frame and outlive both objects it
    // refers to.
    delete view;
}

} // namespace
