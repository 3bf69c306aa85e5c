/*
 * Checks how the workbench arranges canvas, side panel, tool deck and hidden edges as the status
 * and settings change. A test sets a state on its host, lets events settle and then reads
 * geometry, pointers or existence back. Some parts are replaced when the mode changes and others,
 * above all the scroll view, have to survive, so many checks compare pointers. The tests of the
 * tip's time and of the pointer at the top edge depend on real time and a window on screen.
 */
#include "WorkbenchHost.h"

#include "panels/CanvasHost.h"
#include "panels/EdgeReveal.h"
#include "panels/EdgeStrip.h"
#include "panels/HiddenEdges.h"
#include "panels/LayerRow.h"
#include "panels/LayersTab.h"
#include "panels/palette/Symbols.h"
#include "panels/FramesTab.h"
#include "panels/ModeTip.h"
#include "panels/SidePanel.h"
#include "panels/SideReveals.h"
#include "panels/WelcomeCard.h"
#include "panels/palette/Palette.h"
#include "panels/smallviews/PinButton.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"

#include <QCursor>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The canvas's gaps to what stands beside and under it, measured in the main row.
struct Gaps {
    int leading, trailing, bottom;
};

// Brings both rectangles into the main row's coordinates. The panel's centre tells on which side
// it is docked; that gap is measured to the panel and the other to the row's edge. QRect::right()
// and bottom() are the last pixels inside, hence the ones: in a row 1100 wide, a canvas whose last
// column is 1089 has a trailing gap of 1100 - 1089 - 1 = 10.
Gaps canvasGaps(Workbench &bench)
{
    QWidget *row = bench.mainRow();
    const QRect canvas(bench.canvasHost()->mapTo(row, QPoint()), bench.canvasHost()->size());
    int left = 0;
    int right = row->width();
    if (QWidget *panel = bench.dockedSidePanel()) {
        const QRect dock(panel->mapTo(row, QPoint()), panel->size());
        if (dock.center().x() < canvas.center().x())
            left = dock.right() + 1;
        else
            right = dock.left();
    }
    return {canvas.left() - left, right - canvas.right() - 1, row->height() - canvas.bottom() - 1};
}

TEST(Workbench, PadsTheCanvasForEachArrangement)
{
    struct Case {
        const char *name;
        bool focused, autoHide, sideOpen, onRight;
        Gaps gaps;
        bool docked;
    };
    // The gaps stand in the order leading, trailing, bottom. A docked panel touches the canvas, so
    // its side has 0 while the free side keeps 10; Full View has none at all.
    const Case cases[] = {
        {"Full View", true, false, true, false, {0, 0, 0}, false},
        {"no side panel", false, false, false, false, {10, 10, 10}, false},
        {"Auto-Hide", false, true, true, false, {10, 10, 10}, false},
        {"docked left", false, false, true, false, {0, 10, 10}, true},
        {"docked right", false, false, true, true, {10, 0, 10}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbenchHost host;
        // The whole state is set before the window shows, and showActive() settles, so the
        // geometry read below is final.
        host.settings().setAutoHide(c.autoHide);
        host.settings().setPanelOnRight(c.onRight);
        host.status().setSideOpen(c.sideOpen);
        host.status().setFocused(c.focused);
        host.showActive();
        Workbench &bench = host.workbench();
        EXPECT_EQ(bool(bench.dockedSidePanel()), c.docked);
        const Gaps gaps = canvasGaps(bench);
        EXPECT_EQ(gaps.leading, c.gaps.leading);
        EXPECT_EQ(gaps.trailing, c.gaps.trailing);
        EXPECT_EQ(gaps.bottom, c.gaps.bottom);
        EXPECT_EQ(bench.canvasHost()->cornerRadius(), c.focused ? 0 : 10);
        if (SidePanel *panel = bench.dockedSidePanel()) {
            const QRect dock(panel->mapTo(bench.mainRow(), QPoint()), panel->size());
            EXPECT_EQ(bench.mainRow()->height() - dock.bottom() - 1, 10) << "the docked panel ends 10 above";
            EXPECT_EQ(panel->width(), 266);
        }
        // Never smaller than 300 × 200, however small the window.
        host.resize(320, 220);
        // With a panel docked, 320 less its 266 would leave only 54, so the minimum width is
        // really put to the test.
        WorkbenchHost::settle();
        EXPECT_GE(bench.canvasHost()->width(), 300);
        EXPECT_GE(bench.canvasHost()->height(), 200);
    }
}

TEST(Workbench, RoundsTheCanvasCornersExceptInFullView)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        TestPalettes::ScopedAppPalette scoped(palette);
        for (bool focused : {false, true}) {
            SCOPED_TRACE(focused ? "Full View" : "rounded");
            // The picture is small against the window, so the points sampled near the canvas's
            // corner show the backdrop and not white.
            WorkbenchHost host(QSize(900, 600), CanvasModel::blank(100, 80, QColor(Qt::white)));
            host.status().setFocused(focused);
            host.showActive();
            CanvasHost *canvas = host.workbench().canvasHost();
            const QImage grab = WidgetGrab::render(host.workbench(), 1);
            // With a radius of 10, the very corner lies outside the curve and shows the window's
            // colour, while (12, 12) lies inside it. Full View has no curve, so there both points
            // show the backdrop.
            const QPoint corner = canvas->mapTo(&host.workbench(), QPoint(0, 0));
            const QPoint inside = canvas->mapTo(&host.workbench(), QPoint(12, 12));
            EXPECT_EQ(TestImages::pixel(grab, inside.x(), inside.y()), Palette::backdrop.resolve(palette));
            EXPECT_EQ(TestImages::pixel(grab, corner.x(), corner.y()),
                      (focused ? Palette::backdrop : Palette::window).resolve(palette));
            EXPECT_EQ(host.workbench().scrollView()->parentWidget(), canvas) << "the window's own scroll view";
        }
    }
}

TEST(Workbench, KeepsTheScrollViewWhileTheTreeRearranges)
{
    WorkbenchHost host;
    host.showActive();
    CanvasScrollView *scroll = host.workbench().scrollView();
    // Turns null if the view is deleted, so a view rebuilt along the way fails the test before the
    // bare pointer is used.
    QPointer<CanvasScrollView> alive(scroll);
    // The changes follow each other without settling, so each rearrangement starts before the
    // deferred deletes of the one before have run.
    host.settings().setPanelOnRight(true);
    host.status().setFocused(true);
    host.status().setFocused(false);
    host.settings().setAutoHide(true);
    host.settings().setAutoHide(false);
    WorkbenchHost::settle();
    ASSERT_TRUE(alive);
    EXPECT_EQ(host.workbench().scrollView(), scroll);
    EXPECT_EQ(scroll->documentView(), &host.canvas());
    EXPECT_TRUE(scroll->isVisible());
}

TEST(Workbench, FullViewDropsTheDockedPanelsAndItsCoinLeavesIt)
{
    WorkbenchHost host;
    host.showActive();
    host.status().setFocused(true);
    WorkbenchHost::settle();
    Workbench &bench = host.workbench();
    EXPECT_FALSE(bench.dockedSidePanel());
    EXPECT_FALSE(bench.dockedDeck());
    HiddenEdges *edges = bench.hiddenEdges();
    ASSERT_TRUE(edges);
    ASSERT_TRUE(edges->sideReveals() && edges->deckReveal());
    // The host keeps the panel on the left. In Full View the strip on the other side is the
    // narrower one, 4 against 8; under Auto-Hide that same strip is 8 wide.
    EXPECT_EQ(edges->sideReveals()->right().strip()->width(), 4);
    EXPECT_EQ(edges->sideReveals()->left().strip()->width(), 8);

    // Both peeks are opened, so the checks after the click can show that leaving Full View clears
    // the two of them.
    host.status().sidePeek = true;
    host.status().announce();
    host.status().toolPeek = true;
    host.status().announce();
    WorkbenchHost::settle();
    CoinButton *coin = edges->cornerButton();
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->help(), "Leave Full View (Tab)");
    EXPECT_EQ(coin->symbol(), "arrow.down.right.and.arrow.up.left");
    EXPECT_TRUE(coin->isVisible());
    QTest::mouseClick(coin, Qt::LeftButton, {}, QPoint(13, 13));
    WorkbenchHost::settle();
    EXPECT_FALSE(host.status().focused());
    EXPECT_FALSE(host.status().toolPeek);
    EXPECT_FALSE(host.status().sidePeek);
    EXPECT_TRUE(bench.dockedSidePanel());
}

TEST(Workbench, AutoHidePeeksAndItsPinDocksBothAtOnce)
{
    WorkbenchHost host;
    host.settings().setAutoHide(true);
    host.showActive();
    Workbench &bench = host.workbench();
    EXPECT_FALSE(bench.dockedSidePanel());
    const Gaps gaps = canvasGaps(bench);
    EXPECT_EQ(gaps.leading, 10);
    EXPECT_EQ(gaps.bottom, 10);
    EXPECT_EQ(bench.canvasHost()->cornerRadius(), 10);
    HiddenEdges *edges = bench.hiddenEdges();
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->sideReveals()->right().strip()->width(), 8);
    host.status().toolPeek = true;
    host.status().announce();
    WorkbenchHost::settle();
    // The same corner holds different buttons: a pin under Auto-Hide, the coin that leaves in Full
    // View. The cast makes sure that it is the pin before it is clicked.
    auto *pin = qobject_cast<PinButton *>(edges->cornerButton());
    ASSERT_TRUE(pin);
    QTest::mouseClick(pin, Qt::LeftButton, {}, QPoint(13, 13));
    WorkbenchHost::settle();
    EXPECT_FALSE(host.settings().autoHide());
    // The store is read as well as the setting, to show that the pin's choice was written down and
    // not just applied.
    EXPECT_EQ(host.store().value(QStringLiteral("LMAutoHide")), PlistValue(false));
    EXPECT_TRUE(host.status().toolbarOpen());
    EXPECT_TRUE(host.status().sideOpen());
    EXPECT_TRUE(bench.dockedSidePanel());
    EXPECT_FALSE(bench.hiddenEdges()) << "both docked: nothing hides";
}

TEST(Workbench, AClosedToolBarStillSlidesInFromTheTopEdge)
{
    WorkbenchHost host;
    // A closed tool bar alone is enough for hidden edges to exist, though with a deck reveal only.
    host.status().setToolbarOpen(false);
    host.showActive();
    HiddenEdges *edges = host.workbench().hiddenEdges();
    ASSERT_TRUE(edges);
    EXPECT_FALSE(edges->sideReveals()) << "the side panel is docked";
    ASSERT_TRUE(edges->deckReveal());
    EXPECT_FALSE(edges->tip()->isWanted()) << "no tip without hidden panels";
    const QPoint middle = host.at(host.workbench().canvasHost(), host.workbench().canvasHost()->rect().center());
    // Moves the pointer itself instead of sending events, because the strip looks at where the
    // pointer is on its ticks. The canvas's middle is well away from the top edge.
    QCursor::setPos(host.mapToGlobal(middle));
    WorkbenchHost::settle();
    // A new strip waits until a tick has seen the pointer outside it.
    ASSERT_TRUE(waitUntil([&] { return !edges->deckReveal()->strip()->isWaiting(); }));
    // Two pixels below the main row's top lies within the top strip. The height is taken from the
    // row, which need not start at the top of the window.
    QCursor::setPos(host.mapToGlobal(QPoint(middle.x(), host.workbench().mainRow()->mapTo(&host, QPoint(0, 2)).y())));
    ASSERT_TRUE(waitUntil([&] { return host.status().toolPeek; }));
    EXPECT_TRUE(edges->deckReveal()->isShown());
    EXPECT_FALSE(edges->cornerButton()) << "neither Full View nor Auto-Hide";
}

TEST(Workbench, AdjustingDisablesTheDockedPanelsAndDropsTheHiddenEdges)
{
    WorkbenchHost host;
    // With everything docked there would be no hidden edges to lose, so the tool bar is closed
    // first.
    host.status().setToolbarOpen(false);
    host.showActive();
    ASSERT_TRUE(host.workbench().hiddenEdges());
    host.status().setAdjusting(true);
    WorkbenchHost::settle();
    // Adjusting treats the two kinds of panel differently: hidden edges go away, so no peek can
    // open, while docked panels stay in place and are only disabled.
    EXPECT_FALSE(host.workbench().hiddenEdges());
    ASSERT_TRUE(host.workbench().dockedSidePanel());
    EXPECT_FALSE(host.workbench().dockedSidePanel()->isEnabled());
    EXPECT_FALSE(host.workbench().deckSlot()->isEnabled());
    EXPECT_TRUE(host.workbench().adjustCard());
    host.status().setAdjusting(false);
    WorkbenchHost::settle();
    EXPECT_TRUE(host.workbench().dockedSidePanel()->isEnabled());
    EXPECT_TRUE(host.workbench().hiddenEdges()) << "back, made anew";
    EXPECT_TRUE(host.workbench().hiddenEdges()->showsTip());
    EXPECT_FALSE(host.workbench().adjustCard());
}

TEST(Workbench, TheWelcomeCardNeedsWelcomeAndViewerMode)
{
    // Tries all four pairs; only welcome and viewing together give a card. The window is never
    // shown, since the test asks only whether the card exists and where it sits.
    for (bool welcome : {false, true}) {
        for (bool viewing : {false, true}) {
            SCOPED_TRACE(QStringLiteral("welcome %1 viewing %2").arg(welcome).arg(viewing).toStdString());
            WorkbenchHost host;
            host.status().setViewing(viewing);
            host.status().setIsWelcome(welcome);
            WorkbenchHost::settle();
            EXPECT_EQ(bool(host.workbench().welcomeCard()), welcome && viewing);
            if (WelcomeCard *card = host.workbench().welcomeCard()) {
                EXPECT_EQ(card->parentWidget(), host.workbench().canvasHost());
            }
        }
    }
}

TEST(Workbench, TheTipSaysHowToReachTheHiddenPanels)
{
    WorkbenchHost host;
    host.settings().setAutoHide(true);
    host.showActive();
    // Asks the workbench each time, because a change of mode replaces the edges and a kept pointer
    // would be left behind.
    auto edges = [&] { return host.workbench().hiddenEdges(); };
    ASSERT_TRUE(edges());
    ModeTip *tip = edges()->tip();
    EXPECT_TRUE(tip->isWanted());
    EXPECT_TRUE(tip->text().startsWith("Touch the top edge for tools")) << tip->text().toStdString();
    EXPECT_EQ(tip->bottomPadding(), 24);
    EXPECT_EQ(host.workbench().mainRow()->height() - tip->geometry().bottom() - 1, 24);

    host.status().setViewing(true);
    // Nothing is settled in between, so the tip has to take its new text and place within the call
    // that changes the status.
    EXPECT_TRUE(tip->text().startsWith("Viewer · ↑ ↓ or the wheel"));
    // Viewing lifts the tip by 40, from 24 to 64 above the bottom of the row.
    EXPECT_EQ(host.workbench().mainRow()->height() - tip->geometry().bottom() - 1, 64);
    host.status().setViewing(false);

    // A peek hides it; closing the peek brings it back while the tip's time runs.
    host.status().sidePeek = true;
    host.status().announce();
    EXPECT_FALSE(tip->isWanted());
    host.status().sidePeek = false;
    host.status().announce();
    EXPECT_TRUE(tip->isWanted());

    // Clicks on the tip reach the canvas.
    const QPoint onTip = tip->mapTo(&host, tip->rect().center());
    EXPECT_EQ(host.childAt(onTip), host.canvas().window()->childAt(onTip));
    // childAt() passes over widgets that are transparent to the mouse, so it names the one a click
    // would reach.
    QWidget *under = host.childAt(onTip);
    EXPECT_NE(under, tip);
    EXPECT_TRUE(under == &host.canvas() || host.canvas().isAncestorOf(under) || under->inherits("CanvasClipView")
                || host.workbench().scrollView()->isAncestorOf(under))
        << under->metaObject()->className();

    // So do clicks at the canvas centre: the edges cover nothing there.
    const QPoint centre = host.workbench().canvasHost()->mapTo(&host, host.workbench().canvasHost()->rect().center());
    QWidget *atCentre = host.childAt(centre);
    ASSERT_TRUE(atCentre);
    EXPECT_TRUE(host.workbench().scrollView()->isAncestorOf(atCentre)) << atCentre->metaObject()->className();

    // Full View makes the edges anew, with the Full View text and the tip again.
    HiddenEdges *before = edges();
    host.status().setFocused(true);
    WorkbenchHost::settle();
    // Only the addresses are compared; the old edges may be gone by now and must not be used.
    ASSERT_NE(edges(), before);
    EXPECT_TRUE(edges()->showsTip());
    EXPECT_TRUE(edges()->tip()->text().startsWith("Full View · touch the top edge"));
    // The new edges have no deck peeking yet, so there is no height to report.
    EXPECT_EQ(edges()->deckHeight(), 0);

    // Welcome hides it.
    host.status().setIsWelcome(true);
    EXPECT_FALSE(edges()->tip()->isWanted());
}

TEST(Workbench, TheTipGoesSevenSecondsAfterTheEdgesAppearAndAClosedWindowIsUnharmed)
{
    auto host = std::make_unique<WorkbenchHost>();
    // The second window is closed while its tip is still waiting. If that wait outlived the
    // window, it would end during the long wait below and touch a deleted tip.
    auto closed = std::make_unique<WorkbenchHost>();
    host->settings().setAutoHide(true);
    closed->settings().setAutoHide(true);
    host->showActive();
    closed->show();
    ASSERT_TRUE(host->workbench().hiddenEdges());
    QPointer<HiddenEdges> edges = host->workbench().hiddenEdges();
    EXPECT_TRUE(edges->tip()->isWanted());
    closed.reset();  // before its tip's time is up
    // 6.5 s is just short of the tip's seven, and the next wait allows up to 8.5 s in all, which
    // leaves room for the fade.
    waitFor(6500);
    EXPECT_TRUE(edges->tip()->isWanted()) << "still there after 6.5 s";
    // Waits for isVisible(), as the tip may stay on screen for a while after it is no longer
    // wanted.
    ASSERT_TRUE(waitUntil([&] { return !edges->tip()->isVisible(); }, 2000));
    EXPECT_FALSE(edges->showsTip());
    // Leaving Full View brings it back.
    host->status().setFocused(true);
    WorkbenchHost::settle();
    // Turning Full View on replaces the edges, so the tip is reached through the workbench again
    // and not through the pointer kept above.
    EXPECT_TRUE(host->workbench().hiddenEdges()->tip()->isWanted());
}

TEST(Workbench, ASidePeekStartsUnderThePeekingDeck)
{
    WorkbenchHost host;
    host.settings().setAutoHide(true);
    host.showActive();
    HiddenEdges *edges = host.workbench().hiddenEdges();
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->sidePeekTop(), 6) << "Auto-Hide, no deck peek";
    host.status().toolPeek = true;
    host.status().announce();
    // The deck's height is known only after its layout has run, and the side peek's top depends on
    // it.
    WorkbenchHost::settle();
    ASSERT_TRUE(edges->deckReveal()->content());
    const int deck = edges->deckReveal()->holder()->height();
    EXPECT_GT(deck, 0);
    EXPECT_EQ(edges->deckHeight(), deck) << "measured once laid out";
    host.status().sidePeek = true;
    host.status().announce();
    WorkbenchHost::settle();
    QWidget *peek = edges->sideReveals()->left().content();
    ASSERT_TRUE(peek);
    // The side peek is moved down by its layout's top margin, which equals the deck's height while
    // the deck peeks.
    EXPECT_EQ(peek->layout()->contentsMargins().top(), deck);
    auto *panel = peek->findChild<SidePanel *>();
    ASSERT_TRUE(panel);
    EXPECT_GE(panel->mapTo(host.workbench().mainRow(), QPoint()).y(), deck) << "never under the deck";

    host.status().toolPeek = false;
    host.status().announce();
    // Read without settling: the margin has to fall back to Auto-Hide's 6 as soon as the deck's
    // peek is announced closed.
    EXPECT_EQ(peek->layout()->contentsMargins().top(), 6);

    // With the deck docked and the panel closed, the peek starts at the top; in Full View at 10.
    WorkbenchHost docked;
    // The host docks both at first, so closing the side panel leaves the side as the only hidden
    // part. The edges exist even though this window is never shown.
    docked.status().setSideOpen(false);
    ASSERT_TRUE(docked.workbench().hiddenEdges());
    EXPECT_EQ(docked.workbench().hiddenEdges()->sidePeekTop(), 0);
    docked.status().setFocused(true);
    WorkbenchHost::settle();
    EXPECT_EQ(docked.workbench().hiddenEdges()->sidePeekTop(), 10);
}

TEST(SidePanel, ShowsTheTabTheStatusChoseAndStaysItsWidth)
{
    WorkbenchHost host;
    // While the side panel is closed there is none to hear the change of tab, so the panel has to
    // take its tab from the status when it opens.
    host.status().setSideOpen(false);
    host.status().setDrawerTab(DrawerTab::frames);  // a window command while the panel is hidden
    host.status().setSideOpen(true);
    host.showActive();
    SidePanel *panel = host.workbench().dockedSidePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->shownTab(), DrawerTab::frames);
    EXPECT_TRUE(panel->tabButton(DrawerTab::frames)->isCurrent());
    EXPECT_FALSE(panel->tabButton(DrawerTab::layers)->isCurrent());
    EXPECT_TRUE(qobject_cast<FramesTab *>(panel->tabContent()));
    EXPECT_FALSE(panel->findChild<LayersTab *>()) << "only the current tab exists";
    // The panel is 266 wide and its column 246, which leaves 20 for the margins.
    EXPECT_EQ(SidePanel::columnWidth(), 246);
    // A width that followed the tab's contents would move the canvas at every change of tab, so
    // each tab is held to the same figures.
    for (DrawerTab tab : {DrawerTab::layers, DrawerTab::frames, DrawerTab::info}) {
        QTest::mouseClick(panel->tabButton(tab), Qt::LeftButton);
        WorkbenchHost::settle();
        EXPECT_EQ(host.status().drawerTab(), tab);
        EXPECT_EQ(panel->width(), 266);
        EXPECT_EQ(panel->layout()->contentsRect().width(), 246);
    }
    // A click on the current tab keeps its view.
    QTest::mouseClick(panel->tabButton(DrawerTab::layers), Qt::LeftButton);
    // The loop ended on the info tab, so the click above made a new layers view. The pointer turns
    // null if the second click deletes that view.
    QPointer<QWidget> layers = panel->tabContent();
    QTest::mouseClick(panel->tabButton(DrawerTab::layers), Qt::LeftButton);
    WorkbenchHost::settle();
    EXPECT_TRUE(layers);
    EXPECT_EQ(panel->tabContent(), layers.data());
}

} // namespace

namespace {

// Walks the workbench through states that change its buttons, gathers the symbol names they ask
// for and checks that each name has a drawing. A name without one would otherwise show up only as
// a missing picture on a button.
TEST(Workbench, EverySymbolItsViewsNameIsDrawn)
{
    WorkbenchHost host;
    host.model().addFrame(false);
    host.showActive();
    QSet<QString> named;
    // The side panels' coins and the deck peek's corner (the deck names its own).
    auto gather = [&] {
        for (SidePanel *panel : host.workbench().findChildren<SidePanel *>()) {
            for (CoinButton *coin : panel->findChildren<CoinButton *>())
                named.insert(coin->symbol());
        }
        if (HiddenEdges *edges = host.workbench().hiddenEdges(); edges && edges->cornerButton())
            named.insert(edges->cornerButton()->symbol());
    };
    for (DrawerTab tab : {DrawerTab::layers, DrawerTab::frames}) {
        host.status().setDrawerTab(tab);
        gather();
    }
    // A hidden layer, a playing frame and onion skin can each change what a button shows, so both
    // tabs are gathered a second time in this state.
    host.model().setLayerVisible(false, 0);
    host.status().setPlayingFrame(0);
    host.settings().setOnionSkin(true);
    host.status().setDrawerTab(DrawerTab::layers);
    gather();
    host.status().setDrawerTab(DrawerTab::frames);
    gather();
    for (bool focused : {true, false}) {
        // The two modes take turns: Full View without Auto-Hide, then Auto-Hide without Full View.
        // Each puts its own button in the corner.
        host.settings().setAutoHide(!focused);
        host.status().setFocused(focused);
        WorkbenchHost::settle();
        // The corner's button is looked for only once the deck has peeked and been laid out.
        host.status().toolPeek = true;
        host.status().announce();
        WorkbenchHost::settle();
        gather();
    }
    // These names prove that the gathering reached the states set above. With an empty set, the
    // loop below would pass without checking anything.
    for (const char *expected : {"eye.slash", "stop.fill", "square.stack.3d.down.right", "trash",
                                 "arrow.down.right.and.arrow.up.left"})
        EXPECT_TRUE(named.contains(QString::fromLatin1(expected))) << expected;
    for (const QString &name : std::as_const(named))
        EXPECT_TRUE(hasSymbol(name)) << name.toStdString();
}

// Announces the same state many times over and expects the same objects afterwards. Rebuilding on
// every announcement would throw away the panels' views at each pointer move.
TEST(Workbench, EqualAnnouncementsRebuildNothing)
{
    WorkbenchHost host;
    host.model().newLayer();
    // Closing the tool bar gives the workbench hidden edges while the side panel stays docked, so
    // both can be watched in one window.
    host.status().setToolbarOpen(false);
    host.showActive();
    Workbench &bench = host.workbench();
    QPointer<HiddenEdges> edges = bench.hiddenEdges();
    QPointer<SidePanel> panel = bench.dockedSidePanel();
    ASSERT_TRUE(edges && panel);
    QPointer<QWidget> tab = panel->tabContent();
    auto *layers = qobject_cast<LayersTab *>(tab.data());
    ASSERT_TRUE(layers);
    // Row pointers are kept as a list, so the comparison at the end fails if even one row was made
    // anew or moved.
    const QList<LayerRow *> rows = layers->rows();
    for (int i = 0; i < 20; ++i) {
        host.status().setCursor(QPointF(i, i));  // every pointer move announces
        host.status().setToolbarOpen(false);
        host.status().setDrawerTab(DrawerTab::layers);
        // The revision moves on although no layer has changed, so the tab has to look at the
        // layers themselves to see that its rows still fit.
        host.model().bumpLayersRevision();
    }
    // A rebuild put off to a later event would run here, so the checks below catch that as well.
    WorkbenchHost::settle();
    EXPECT_EQ(bench.hiddenEdges(), edges.data());
    EXPECT_EQ(bench.dockedSidePanel(), panel.data());
    EXPECT_EQ(panel->tabContent(), tab.data());
    EXPECT_EQ(layers->rows(), rows);
}

} // namespace
