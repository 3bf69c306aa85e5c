// The View menu's commands on a real window.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowGeometry.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QAction>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

// Sends the View menu's commands to a real window showing a 400 by 300 picture and reads the
// outcome from the status, the canvas, the shared settings and the defaults store behind them.
// run() takes the menu's way: it wraps the selector, and a tag where one is needed, in an action
// and hands that to perform(). SetUp opens a new window for each test, but the settings are
// shared, so tests set the flags they depend on before they run a command. Settings and status are
// checked straight after a command, whereas changes to the window's frame are read after a turn().
class EditorViewActions : public EditorFixture {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, which is why the tests use the
    // window without checking it again.
    void SetUp() override
    {
        EditorFixture::SetUp();
        window = openShown(QStringLiteral("a.png"), TestImages::filled(400, 300, Qt::darkCyan));
        ASSERT_TRUE(window);
    }
    // The selector argument of perform() is left empty, so the command has to be found in the
    // sender. The action lives only for this call. A failed ASSERT leaves only this helper, and
    // the test goes on with its next line.
    void run(const char *selector, std::optional<int> tag = std::nullopt)
    {
        std::unique_ptr<QAction> sender(ActionPayload::make(QString::fromLatin1(selector), nullptr, tag));
        ASSERT_TRUE(window->perform({}, sender.get())) << selector;
    }
    // Reads the store itself and not the getter of the settings, to prove that a change was
    // written. Empty when the key is not stored.
    static std::optional<PlistValue> stored(const char *key)
    {
        return ToolSettings::shared()->defaults()->value(QString::fromLatin1(key));
    }
    EditorStatus &status() { return window->status(); }
    CanvasView &canvas() { return *window->canvasView(); }

    EditorWindowController *window = nullptr;
};

// Checks that the sixteen names are contained in the commands, so the window may know others as
// well. A name it does not know makes perform() answer false.
TEST_F(EditorViewActions, TheSixteenSelectorsAreTheCommands)
{
    const QStringList selectors{
        QStringLiteral("toggleSidePanel"), QStringLiteral("toggleToolBar"),      QStringLiteral("toggleAutoHide"),
        QStringLiteral("toggleFocus"),     QStringLiteral("toggleFullViewOnStart"), QStringLiteral("choosePanelSide"),
        QStringLiteral("toggleSnaps"),     QStringLiteral("toggleFullScreenFocus"), QStringLiteral("toggleMaximize"),
        QStringLiteral("zoomIn"),          QStringLiteral("zoomOut"),            QStringLiteral("actualSize"),
        QStringLiteral("fitNow"),          QStringLiteral("toggleZoomToFit"),    QStringLiteral("toggleShrinkToFit"),
        QStringLiteral("toggleGrid")};
    for (const QString &selector : selectors)
        EXPECT_TRUE(EditorWindowController::actions().contains(selector)) << selector.toStdString();
    EXPECT_FALSE(window->perform(QStringLiteral("noSuchCommand")));
    // The two ends of the zoom ladder, which the next test relies on when it zooms at either
    // limit.
    EXPECT_EQ(EditorWindowController::zoomSteps().front(), 0.05);
    EXPECT_EQ(EditorWindowController::zoomSteps().back(), 64);
}

// Each command goes to the next step in its direction, stays put at the ends, and stops following
// the window in every case, even when the zoom does not change.
TEST_F(EditorViewActions, ZoomStepsAlongTheLadderAndStopsFollowingTheWindow)
{
    struct Case {
        double from;
        const char *selector;
        double to;
    };
    // A zoom very close to a step counts as being on it: 0.99995 is taken for 1, so zooming in
    // gives 1.5, while 0.9998 is far enough below to give 1. Between steps, 0.3 goes up to a third
    // or down to 0.25. At 64 and 0.05 there is no further step.
    const Case cases[] = {
        {64, "zoomIn", 64},        {0.05, "zoomOut", 0.05}, {0.99995, "zoomIn", 1.5}, {0.9998, "zoomIn", 1},
        {0.3, "zoomIn", 1.0 / 3}, {0.3, "zoomOut", 0.25},  {1, "zoomOut", 2.0 / 3}, {2.5, "zoomIn", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " from " << c.from);
        canvas().setZoom(c.from);
        // Switched on again for each case, after the zoom is set, so that finding it off
        // afterwards is the command's work.
        status().setFitsWindow(true);
        run(c.selector);
        // Compared exactly, so the canvas must end on the ladder's own value, such as 1.0 / 3, and
        // not near it.
        EXPECT_EQ(canvas().zoom(), c.to);
        EXPECT_FALSE(status().fitsWindow());
    }
}

// Follows one window through the fit commands in order; the later checks build on the state the
// earlier commands left.
TEST_F(EditorViewActions, ActualSizeAndTheFitCommandsSetTheFitFlags)
{
    run("actualSize");
    EXPECT_EQ(canvas().zoom(), 1);
    EXPECT_FALSE(status().fitsWindow());

    // Off beforehand, so the growth beyond 1 below can come only from fitNow itself.
    ToolSettings::shared()->setZoomToFit(false);
    run("fitNow");
    EXPECT_TRUE(status().fitsWindow());
    EXPECT_TRUE(canvas().fitsBothWays());
    EXPECT_GT(canvas().zoom(), 1) << "grows whatever Zoom to Fit says";

    // Choosing the setting replaces the one-time fit: the window still follows its size, but the
    // both-ways flag set by fitNow is dropped.
    run("toggleZoomToFit");
    EXPECT_TRUE(ToolSettings::shared()->zoomToFit());
    EXPECT_EQ(stored("LMZoomToFit"), PlistValue(true));
    EXPECT_TRUE(status().fitsWindow());
    EXPECT_FALSE(canvas().fitsBothWays());
    run("toggleZoomToFit");
    // The picture is smaller than the canvas, as its growth above showed, so without Zoom to Fit
    // it returns to its actual size.
    EXPECT_EQ(canvas().zoom(), 1) << "refitted without Zoom to Fit";
    EXPECT_EQ(stored("LMZoomToFit"), PlistValue(false));

    run("toggleShrinkToFit");
    EXPECT_FALSE(ToolSettings::shared()->shrinkToFit());
    EXPECT_EQ(stored("LMShrinkToFit"), PlistValue(false));
}

// Checks the getter and the stored value side by side, so a setting that changes only in memory,
// or only in the store, is caught.
TEST_F(EditorViewActions, EachToggleLeavesItsKeyWithTheNewBoolean)
{
    struct Case {
        const char *selector;
        const char *key;
        // A pointer to the getter lets one loop read a different setting for each row.
        bool (ToolSettings::*get)() const;
    };
    const Case cases[] = {
        {"toggleSnaps", "LMSnaps", &ToolSettings::snaps},
        {"toggleAutoHide", "LMAutoHide", &ToolSettings::autoHide},
        {"toggleFullViewOnStart", "LMFullViewOnStart", &ToolSettings::fullViewOnStart},
        {"toggleZoomToFit", "LMZoomToFit", &ToolSettings::zoomToFit},
        {"toggleShrinkToFit", "LMShrinkToFit", &ToolSettings::shrinkToFit},
    };
    ToolSettings &settings = *ToolSettings::shared();
    // Two rounds show that the command flips the value both ways, and they leave each setting as
    // it was found.
    for (const Case &c : cases)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << c.selector << " round " << round);
            const bool before = (settings.*c.get)();
            run(c.selector);
            EXPECT_EQ((settings.*c.get)(), !before);
            EXPECT_EQ(stored(c.key), PlistValue(!before));
        }
    // The side panel and the tool bar through the status's setters.
    for (const auto &[selector, key] : {std::pair{"toggleSidePanel", "LMSideOpen"}, std::pair{"toggleToolBar", "LMToolbarOpen"}}) {
        SCOPED_TRACE(selector);
        // The first run is expected to store false, so both panels must be open at this point.
        run(selector);
        EXPECT_EQ(stored(key), PlistValue(false));
        run(selector);
        EXPECT_EQ(stored(key), PlistValue(true));
    }
    // The grid is not stored, and the whole canvas is redrawn.
    const bool grid = settings.showGrid();
    // Compared with its earlier state and not with "missing", so the check holds whether or not
    // the key was stored before.
    const std::optional<PlistValue> gridBefore = stored("LMShowGrid");
    run("toggleGrid");
    EXPECT_EQ(settings.showGrid(), !grid);
    EXPECT_EQ(stored("LMShowGrid"), gridBefore);
}

// While Auto-Hide is on, the command shows or hides the tool bar for the moment only, and the
// docked state remains as it was for when Auto-Hide ends.
TEST_F(EditorViewActions, TheToolBarToggleFlipsThePeekWhilePanelsHide)
{
    ToolSettings::shared()->setAutoHide(true);
    int announced = 0;
    QObject::connect(&status(), &EditorStatus::changed, [&] { ++announced; });
    run("toggleToolBar");
    EXPECT_TRUE(status().toolPeek);
    EXPECT_TRUE(status().toolbarOpen()) << "the docked state stays";
    // One press, one announcement, which is what lets the views follow the peek.
    EXPECT_EQ(announced, 1);
    run("toggleToolBar");
    EXPECT_FALSE(status().toolPeek);
}

// The same command acts differently in the two directions. Switching Auto-Hide off opens both
// panels even if both were closed; switching it on leaves a closed side panel closed and ends any
// peek.
TEST_F(EditorViewActions, AutoHideOffDocksBothPanelsOnLeavesThemAndClosesThePeeks)
{
    ToolSettings::shared()->setAutoHide(true);
    status().setToolbarOpen(false);
    status().setSideOpen(false);
    run("toggleAutoHide");
    EXPECT_TRUE(status().toolbarOpen());
    EXPECT_TRUE(status().sideOpen());

    // Prepared so that each check can fail: the side panel is closed, which must not be undone,
    // and both peeks are open, which must be.
    status().setSideOpen(false);
    status().toolPeek = true;
    status().sidePeek = true;
    run("toggleAutoHide");
    EXPECT_TRUE(ToolSettings::shared()->autoHide());
    EXPECT_FALSE(status().sideOpen());
    EXPECT_FALSE(status().toolPeek);
    EXPECT_FALSE(status().sidePeek);
}

TEST_F(EditorViewActions, ChoosingThePanelSideShowsThePanelThereUnlessInFullView)
{
    struct Case {
        const char *name;
        bool focused, autoHide;
        int tag;
        bool sideOpen, sidePeek, peekOnRight;
    };
    // Tag 1 is the right side and 0 the left. Docked, the panel opens; with Auto-Hide it only
    // peeks, on the chosen side; in Full View neither happens, although the side is still stored.
    const Case cases[] = {
        {"docked", false, false, 1, true, false, false},
        {"hidden by Auto-Hide", false, true, 1, false, true, true},
        {"hidden by Auto-Hide, left", false, true, 0, false, true, false},
        {"Full View", true, false, 1, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolSettings::shared()->setAutoHide(c.autoHide);
        // The cases share one window, so its state is set anew for each. The side peek is not
        // among the values reset here, yet the Full View row expects it closed after the row
        // before left it open.
        status().setFocused(c.focused);
        status().setSideOpen(false);
        status().peekOnRight = false;
        run("choosePanelSide", c.tag);
        EXPECT_EQ(ToolSettings::shared()->panelOnRight(), c.tag == 1);
        EXPECT_EQ(stored("LMPanelOnRight"), PlistValue(c.tag == 1));
        EXPECT_EQ(status().sideOpen(), c.sideOpen);
        EXPECT_EQ(status().sidePeek, c.sidePeek);
        EXPECT_EQ(status().peekOnRight, c.peekOnRight);
    }
    // Without a sender there is no side to choose.
    ToolSettings::shared()->setPanelOnRight(true);
    // The side was set to the right just before, because a missing tag read as 0 would move the
    // panel to the left and be noticed.
    window->choosePanelSide(nullptr);
    EXPECT_TRUE(ToolSettings::shared()->panelOnRight());
}

// The command looks at both states. In full screen without Full View it adds Full View; with both
// on it leaves both; with neither it enters both. Each result is read after a turn().
TEST_F(EditorViewActions, FullViewInFullScreenTurnsOnStaysThenLeavesBoth)
{
    WindowFrame *frame = window->frame();
    frame->showFullScreen();
    turn();
    ASSERT_TRUE(frame->isFullScreen());
    ASSERT_FALSE(status().focused());

    run("toggleFullScreenFocus");
    turn();
    EXPECT_TRUE(status().focused());
    EXPECT_TRUE(frame->isFullScreen());

    run("toggleFullScreenFocus");
    turn();
    EXPECT_FALSE(status().focused());
    EXPECT_FALSE(frame->isFullScreen());

    // Outside full screen it enters both.
    run("toggleFullScreenFocus");
    turn();
    EXPECT_TRUE(status().focused());
    EXPECT_TRUE(frame->isFullScreen());
}

TEST_F(EditorViewActions, MaximizeFillsTheVisibleAreaAndRestores)
{
    WindowFrame *frame = window->frame();
    const QRect area = frame->screen()->availableGeometry();
    // A frame well inside the area, so the window does not count as maximized at the start.
    frame->setGeometry(QRect(area.topLeft() + QPoint(30, 40), QSize(500, 400)));
    turn();
    const QRect before = frame->frameGeometry();
    EXPECT_FALSE(window->isMaximized());

    run("toggleMaximize");
    turn();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(WindowGeometry::fillsArea(frame->frameGeometry(), area)) << testing::PrintToString(frame->frameGeometry());
    // The frame from before is kept by the window, which is how the second run finds its way back
    // to it.
    EXPECT_EQ(window->frameBeforeMaximize(), before);

    run("toggleMaximize");
    turn();
    EXPECT_EQ(frame->frameGeometry(), before);
    // Forgotten once used, so that a stale frame cannot be restored later.
    EXPECT_FALSE(window->frameBeforeMaximize());

    // Filling the area without a recorded frame: the middle 80 %.
    frame->setGeometry(WindowGeometry::clientGeometry(area, WindowGeometry::frameMargins(frame)));
    turn();
    // An ASSERT, because the same command would maximize a window that does not yet fill the area,
    // and the result below would say nothing about restoring.
    ASSERT_TRUE(window->isMaximized()) << testing::PrintToString(frame->frameGeometry());
    run("toggleMaximize");
    turn();
    EXPECT_EQ(frame->frameGeometry(), WindowGeometry::middleOfArea(area));

    // Nothing in full screen.
    frame->showFullScreen();
    turn();
    // In full screen the command must change nothing and record no frame, as a frame recorded here
    // would be restored later as if it were the normal one.
    const QRect fullScreen = frame->frameGeometry();
    run("toggleMaximize");
    turn();
    EXPECT_EQ(frame->frameGeometry(), fullScreen);
    EXPECT_FALSE(window->frameBeforeMaximize());
}

} // namespace
