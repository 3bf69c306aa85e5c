/*
 * Runs the hidden panels at a window's edges in a real host window, from the pointer touching a
 * strip to the panel's removal after it slides out. Whether a panel is open is kept in the status,
 * and the reveals follow it when it is announced; the two sides share one open flag and a second
 * flag that says which side. While a panel is open its strip is hidden and a watcher samples the
 * pointer to decide when to close. Closing stops the watcher at once, but the content lives on
 * until the slide ends. Tests therefore wait on conditions, or stop the timer and tick by hand.
 */
#include "panels/EdgeReveal.h"
#include "panels/SideReveals.h"

#include "RevealHost.h"
#include "panels/smallviews/PanelSide.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int panelWidth = 220;

// The watcher's own timer stopped: the test ticks it by hand where a count matters.
void handTicks(EdgeWatcher &watcher)
{
    // The timer is found among the watcher's children. A failed assertion here ends only this
    // helper, not the test that called it.
    auto *timer = watcher.findChild<QTimer *>();
    ASSERT_TRUE(timer);
    timer->stop();
}

// A host window with the canvas and the side peeks over it, the pointer parked over the
// canvas's middle.
class RevealFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<RevealHost>();
        host->settings().setAutoHide(true);
        // The factory runs whenever a peek needs content, so `panels` gathers the panels in the
        // order they were made and back() is the newest.
        sides = new SideReveals(*host, host->status(), 8, [this] {
            auto *panel = new TestPanel(QSize(panelWidth, 400));
            panels.push_back(panel);
            return panel;
        });
        // The order matters: the window must be active for strips to react, and the pointer must
        // be seen away from them before they stop waiting. Otherwise the first touch in a test
        // would open nothing.
        host->showActive();
        host->pointAt(canvasMiddle);
        // New strips wait until a tick has seen the pointer outside them.
        ASSERT_TRUE(waitUntil([&] { return !left().strip()->isWaiting() && !right().strip()->isWaiting(); }));
    }
    void TearDown() override
    {
        // Buttons held through the window must not outlive the test.
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, canvasMiddle);
        host.reset();
    }

    EdgeReveal &left() { return sides->left(); }
    EdgeReveal &right() { return sides->right(); }
    EditorStatus &status() { return host->status(); }
    QWidget *holder(EdgeReveal &reveal) { return reveal.holder(); }

    // Sent to the window and not to a widget, so that the application's own record of held buttons
    // changes, which the assertion confirms. Pair it with releaseThroughWindow().
    void pressThroughWindow()
    {
        QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, canvasMiddle);
        ASSERT_NE(QGuiApplication::mouseButtons(), Qt::NoButton);
    }
    void releaseThroughWindow() { QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, canvasMiddle); }

    // Opens the left peek by touching its strip and waits for it to rest.
    void touchLeftAndWait()
    {
        // x 3 lies within the left strip, which covers the first 8 pixels.
        host->pointAt(QPoint(3, 300));
        ASSERT_TRUE(left().isShown());
        ASSERT_TRUE(waitUntil([&] { return !left().isSliding(); }));
    }

    // The centre of the 1000 × 700 host, far from both strips and from a 220 wide panel on either
    // side.
    const QPoint canvasMiddle{500, 350};
    std::unique_ptr<RevealHost> host;
    SideReveals *sides = nullptr;
    // Guarded pointers, so an entry reads as null once its panel has been deleted.
    std::vector<QPointer<TestPanel>> panels;
};

TEST_F(RevealFixture, TouchingTheLeftStripSlidesThePeekInAndLeavingItSlidesItOut)
{
    EXPECT_FALSE(left().isShown());
    EXPECT_TRUE(left().strip()->isVisible());
    EXPECT_EQ(left().strip()->geometry(), QRect(0, 0, 8, 700));
    // The host is 1000 wide, so an 8 wide strip at the right starts at 992.
    EXPECT_EQ(right().strip()->geometry(), QRect(992, 0, 8, 700));

    host->pointAt(QPoint(3, 300));
    EXPECT_TRUE(status().sidePeek);
    EXPECT_FALSE(status().peekOnRight);
    ASSERT_TRUE(left().isShown());
    EXPECT_TRUE(left().openedByPointer());
    EXPECT_FALSE(left().strip()->isVisible());
    ASSERT_TRUE(left().content());
    EXPECT_FALSE(panelIsOnRight(left().content()));
    // The slide starts with the panel exactly its own width outside the host, so nothing of it
    // shows yet.
    EXPECT_EQ(holder(left())->x(), -panelWidth);
    // Waits for the first movement, so the next checks catch the panel between -220 and 0.
    ASSERT_TRUE(waitUntil([&] { return holder(left())->x() > -panelWidth; }));
    EXPECT_LT(holder(left())->x(), 0);  // part-way
    EXPECT_TRUE(left().isSliding());
    ASSERT_TRUE(waitUntil([&] { return !left().isSliding(); }, 1000));
    EXPECT_EQ(holder(left())->geometry(), QRect(0, 0, panelWidth, 700));
    EXPECT_TRUE(left().shadow()->isVisible());
    // Opening by touch arms the keeper from the start, as the pointer is already at the edge.
    EXPECT_TRUE(left().watcher()->keeper().armed);

    // 11 points out of it: three ticks and a slide.
    host->pointAt(QPoint(panelWidth + 11, 300));
    ASSERT_TRUE(waitUntil([&] { return !status().sidePeek; }, 600));
    EXPECT_TRUE(left().strip()->isVisible());
    EXPECT_TRUE(left().content());  // until the slide's end
    // The watcher goes as soon as the peek closes, so it cannot close it a second time during the
    // slide.
    EXPECT_FALSE(left().watcher());
    ASSERT_TRUE(waitUntil([&] { return !left().content(); }, 400));
    EXPECT_FALSE(holder(left())->isVisible());
    EXPECT_FALSE(left().shadow()->isVisible());
    EXPECT_FALSE(left().openedByPointer());
}

TEST_F(RevealFixture, AStripThatAppearsUnderThePointerWaitsUntilThePointerHasLeftIt)
{
    touchLeftAndWait();
    host->pointAt(QPoint(3, 300));  // over the panel, where the strip lies under it
    left().close();                 // as Escape does
    ASSERT_TRUE(waitUntil([&] { return !left().content(); }));
    // Without this wait the strip would reappear under the resting pointer and open the peek again
    // straight away.
    EXPECT_TRUE(left().strip()->isWaiting());
    // Long enough for the strip to have reopened if resting on it were enough.
    waitFor(250);
    EXPECT_FALSE(left().isShown());

    host->pointAt(QPoint(8, 300));  // half a point beyond the strip: inside it grown by one
    waitFor(250);
    EXPECT_TRUE(left().strip()->isWaiting());
    host->pointAt(QPoint(9, 300));  // a point and a half beyond it
    ASSERT_TRUE(waitUntil([&] { return !left().strip()->isWaiting(); }, 400));
    EXPECT_FALSE(left().isShown());
    host->pointAt(QPoint(3, 300));
    EXPECT_TRUE(left().isShown());
}

TEST_F(RevealFixture, WithAButtonHeldOrTheWindowInactiveTouchingOpensNothing)
{
    pressThroughWindow();
    host->pointAt(QPoint(3, 300));
    EXPECT_FALSE(left().isShown());
    // The pointer leaves the strip before the button is released, so the release cannot count as a
    // touch.
    host->pointAt(canvasMiddle);
    releaseThroughWindow();

    QWidget other;
    // Placed beyond the host's right side, so it takes the activation without covering the strip.
    other.setGeometry(1300, 100, 200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    host->pointAt(QPoint(3, 300));
    EXPECT_FALSE(left().isShown());
    // Moves away first, so that the last step is a new touch and not a pointer already at rest on
    // the strip.
    host->pointAt(canvasMiddle);

    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    host->pointAt(QPoint(3, 300));
    EXPECT_TRUE(left().isShown());
}

TEST_F(RevealFixture, ACommandShowsThePeekAtOnceAndItStaysUntilThePointerHasBeenOverIt)
{
    host->settings().setPanelOnRight(true);
    status().toggleSidePanel();
    ASSERT_TRUE(right().isShown());
    // A command shows the panel in its final place without a slide, and the pointer may be
    // anywhere, so this opening does not arm the keeper.
    EXPECT_FALSE(right().isSliding());
    EXPECT_EQ(holder(right())->geometry(), QRect(1000 - panelWidth, 0, panelWidth, 700));
    EXPECT_TRUE(panelIsOnRight(right().content()));
    EXPECT_FALSE(right().openedByPointer());
    EXPECT_FALSE(left().isShown());

    waitFor(1000);  // the pointer over the canvas, far beyond the panel
    EXPECT_TRUE(right().isShown());
    host->pointAt(QPoint(900, 300));  // into the panel
    // Gives the watcher time to see the pointer over the panel, which arms it. Only then can
    // moving 11 points away, to x 769, close the peek.
    waitFor(150);
    host->pointAt(QPoint(1000 - panelWidth - 11, 300));
    ASSERT_TRUE(waitUntil([&] { return !right().isShown(); }, 600));
    EXPECT_FALSE(status().sidePeek);
}

TEST_F(RevealFixture, TouchingTheOtherStripMovesThePeekAndTheLateCloseOfTheFirstDoesNothing)
{
    touchLeftAndWait();
    QPointer<QWidget> leftContent = left().content();
    // x 996 lies within the right strip, which runs from 992 to 1000.
    host->pointAt(QPoint(996, 300));
    EXPECT_TRUE(status().peekOnRight);
    EXPECT_TRUE(status().sidePeek);
    EXPECT_TRUE(right().isShown());
    EXPECT_FALSE(left().isShown());
    // The left one slides out under the same easing as the right one slides in.
    EXPECT_TRUE(left().isSliding());
    EXPECT_TRUE(right().isSliding());
    ASSERT_TRUE(waitUntil([&] { return !leftContent; }));

    // The open flag now belongs to the right side. If the left reveal cleared it without checking
    // the side, this late call would close the wrong peek.
    left().close();
    EXPECT_TRUE(status().sidePeek);
    EXPECT_TRUE(status().peekOnRight);
    EXPECT_TRUE(right().isShown());
}

TEST_F(RevealFixture, ClosePeeksSlidesBothOutWithAnAnimationAndAtOnceWithout)
{
    // The reveal keeps no open flag of its own: it reads and writes one through these two
    // functions. The setter has to announce the change, or the views that follow the status would
    // not update.
    auto *top = new EdgeReveal(*host, status(), Edge::top, 8,
                               {[this] { return status().toolPeek; },
                                [this](bool open) {
                                    status().toolPeek = open;
                                    status().announce();
                                }},
                               [] { return new TestPanel(QSize(1000, 60)); });
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        // The flags are set directly, so nothing opens until announce() is called. Both peeks then
        // appear at once, as after a command.
        status().toolPeek = true;
        status().sidePeek = true;
        status().peekOnRight = false;
        status().announce();
        ASSERT_TRUE(top->isShown());
        ASSERT_TRUE(left().isShown());
        EXPECT_EQ(holder(*top)->geometry(), QRect(0, 0, 1000, 60));

        status().closePeeks(animated ? std::optional(Animation::easeIn(0.15)) : std::nullopt);
        EXPECT_FALSE(top->isShown());
        EXPECT_FALSE(left().isShown());
        EXPECT_EQ(top->isSliding(), animated);
        EXPECT_EQ(left().isSliding(), animated);
        // With an animation the content is needed until the slide ends. Without one it is gone as
        // soon as closePeeks() returns.
        EXPECT_EQ(top->content() != nullptr, animated);
        ASSERT_TRUE(waitUntil([&] { return !top->content() && !left().content(); }, 500));
        // Either way the 60 high panel ends parked just above the host, ready for the next slide
        // in.
        EXPECT_EQ(holder(*top)->y(), -60);
    }
}

TEST_F(RevealFixture, AReopenMidSlideTurnsTheSamePanelBackWithANewWatcher)
{
    touchLeftAndWait();
    QPointer<QWidget> content = left().content();
    QPointer<EdgeWatcher> first = left().watcher();
    left().close();
    // Short enough to catch the slide out part-way, which the next line makes sure of.
    waitFor(50);
    ASSERT_TRUE(left().isSliding());
    const int turning = holder(left())->x();
    left().openByPointer();
    EXPECT_TRUE(left().isShown());
    // The content still exists during the slide, so it is used again instead of a new panel being
    // made, and whatever it holds survives.
    EXPECT_EQ(left().content(), content.data());
    ASSERT_TRUE(left().watcher());
    EXPECT_NE(left().watcher(), first.data());
    EXPECT_FALSE(left().strip()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !left().isSliding(); }));
    EXPECT_LT(turning, 0);
    EXPECT_EQ(holder(left())->x(), 0);
    waitFor(100);
    EXPECT_FALSE(first);  // the stopped watcher is gone
}

TEST_F(RevealFixture, APopoverAMenuOrAHeldButtonKeepsThePeekAndCountingThenStartsFortyAway)
{
    touchLeftAndWait();
    EdgeWatcher *watcher = left().watcher();
    handTicks(*watcher);
    const QPoint far(700, 300);
    auto ticks = [&](int n) {
        // Stops as soon as the peek closes, because the watcher is on its way out from then on and
        // must not be ticked.
        for (int i = 0; i < n && left().isShown(); ++i)
            watcher->tick();
    };

    TestPopover popover(host.get());
    popover.move(host->global(QPoint(300, 300)));
    popover.show();
    popover.setWindowOpacity(1);
    host->pointAt(far);
    // Five ticks are more than the three that would close an armed peek this far out, so staying
    // open is due to the popover.
    ticks(5);
    EXPECT_TRUE(left().isShown());
    ASSERT_TRUE(watcher->keeper().rest);
    // The keeper works in global coordinates, so the point in the host is converted before
    // comparing.
    EXPECT_EQ(*watcher->keeper().rest, QPointF(host->global(far)));
    // Still resting there: the pointer must travel 40 points first.
    popover.hide();
    ticks(5);
    EXPECT_TRUE(left().isShown());
    // 41 from the rest point is far enough to count. Two ticks leave the count one short of
    // closing, so the menu below has something to reset.
    host->pointAt(far + QPoint(0, 41));
    ticks(2);
    EXPECT_TRUE(left().isShown());
    EXPECT_EQ(watcher->keeper().checksPast, 2);

    QMenu menu;
    menu.addAction(QStringLiteral("Something"));
    menu.popup(host->global(QPoint(600, 100)));
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    ticks(5);
    EXPECT_TRUE(left().isShown());
    EXPECT_EQ(watcher->keeper().checksPast, 0);
    menu.close();
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    pressThroughWindow();
    // The ticks with the button held move the rest point to here, so the distances below are
    // measured from this spot.
    host->pointAt(far);
    ticks(5);
    EXPECT_TRUE(left().isShown());
    releaseThroughWindow();
    // 39 from the rest point never counts, however many ticks pass. The 41 that follows closes on
    // the third tick.
    host->pointAt(far + QPoint(0, 39));
    ticks(5);
    EXPECT_TRUE(left().isShown());
    host->pointAt(far + QPoint(0, 41));
    ticks(3);
    EXPECT_FALSE(left().isShown());
}

TEST_F(RevealFixture, AnInvisiblePopoverDoesNotKeepThePeek)
{
    touchLeftAndWait();
    EdgeWatcher *watcher = left().watcher();
    handTicks(*watcher);
    TestPopover popover(host.get());
    popover.show();
    // The popover is still shown as far as Qt is concerned, so it is its opacity that must keep it
    // from holding the peek.
    popover.setWindowOpacity(0);
    host->pointAt(QPoint(700, 300));
    for (int i = 0; i < 3; ++i)
        watcher->tick();
    EXPECT_FALSE(left().isShown());
}

TEST_F(RevealFixture, TypingInThePeekHoldsItFortyPointsAndThreeTicksThenTheEditEnds)
{
    touchLeftAndWait();
    QPointer<TestPanel> panel = panels.back();
    panel->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->field()->hasFocus(); }));
    QTest::keyClicks(panel->field(), QStringLiteral("Holiday"));  // a field finishes only a changed edit
    EdgeWatcher *watcher = left().watcher();
    handTicks(*watcher);
    // 20 beyond the panel would close it in three ticks without an edit. With one, the first tick
    // only records this point as the rest.
    host->pointAt(QPoint(panelWidth + 20, 300));
    for (int i = 0; i < 4; ++i)
        watcher->tick();
    EXPECT_TRUE(left().isShown());
    // Exactly 40 from the rest point, which already counts, so the third tick here closes the
    // peek.
    host->pointAt(QPoint(panelWidth + 20, 340));
    watcher->tick();
    watcher->tick();
    EXPECT_TRUE(left().isShown());
    // The edit must last as long as the peek does: two counted ticks have not ended it.
    EXPECT_EQ(panel->finishedEdits, 0);
    watcher->tick();
    EXPECT_FALSE(left().isShown());
    // Outside an editor window the focus is cleared; the field finished its edit first.
    EXPECT_EQ(panel->finishedEdits, 1);
    EXPECT_EQ(host->focusWidget(), nullptr);
}

TEST_F(RevealFixture, EscapeInAFieldClosesThePeekAndFinishesTheEdit)
{
    touchLeftAndWait();
    QPointer<TestPanel> panel = panels.back();
    panel->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->field()->hasFocus(); }));
    QTest::keyClicks(panel->field(), QStringLiteral("Holiday"));  // a field finishes only a changed edit
    QTest::keyClick(panel->field(), Qt::Key_Escape);
    EXPECT_FALSE(left().isShown());
    EXPECT_FALSE(status().sidePeek);
    // Readable here because the panel lives until it has slid out, which the wait below confirms.
    EXPECT_EQ(panel->finishedEdits, 1);
    EXPECT_FALSE(panel->field()->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return !panel; }));
}

TEST_F(RevealFixture, APanelThatDiesOpenFinishesTheEditOfItsField)
{
    touchLeftAndWait();
    QPointer<TestPanel> panel = panels.back();
    // Counted outside the panel, because the panel and its own counter are gone by the time the
    // result is read.
    int finished = 0;
    QObject::connect(panel->field(), &QLineEdit::editingFinished, [&] { ++finished; });
    panel->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->field()->hasFocus(); }));
    QTest::keyClicks(panel->field(), QStringLiteral("Holiday"));  // a field finishes only a changed edit
    // Takes the reveals down while the peek is open and the field has the focus. left() and
    // right() must not be called after this.
    delete sides;
    EXPECT_FALSE(panel);
    EXPECT_EQ(finished, 1);
}

TEST_F(RevealFixture, TheShadowLeavesTheCanvasItsClicksAndThePanelTakesItsOwn)
{
    touchLeftAndWait();
    // Just beyond the panel's edge, where its shadow lies, the canvas is what the pointer hits.
    const QPoint inShadow(panelWidth + 6, 300);
    ASSERT_TRUE(left().shadow()->geometry().contains(inShadow));
    // Looks up the topmost widget that would receive the mouse, so a shadow that took clicks would
    // be found here instead of the canvas.
    QWidget *under = QApplication::widgetAt(host->global(inShadow));
    ASSERT_TRUE(under);
    // The hit may be the scroll area itself or a widget inside it, so both are accepted.
    EXPECT_TRUE(under == &host->scroll() || host->scroll().isAncestorOf(under)) << under->metaObject()->className();
    QWidget *onPanel = QApplication::widgetAt(host->global(QPoint(100, 300)));
    ASSERT_TRUE(onPanel);
    EXPECT_TRUE(left().holder()->isAncestorOf(onPanel));
}

TEST_F(RevealFixture, TheRestingPanelFollowsTheHostsSize)
{
    touchLeftAndWait();
    host->resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(holder(left())->geometry(), QRect(0, 0, panelWidth, 500));
    // The right strip moves with the host's edge: 900 less 8 is 892.
    EXPECT_EQ(right().strip()->geometry(), QRect(892, 0, 8, 500));
}

} // namespace
