/*
 * Drives the layer that puts plain widgets as tabs into shared top-level frames. A test window
 * registers its widget and callbacks with the shared WindowTabs, which on show either adds it to
 * the front frame or makes a new one, and afterwards reports key, close and full-screen changes
 * through those callbacks. The widgets stay the property of their test windows while the frames
 * only borrow them, and much of the file checks that handover. WindowTabs is one object for the
 * whole process, so TearDown resets it, and settle has to run before results that depend on posted
 * events are read.
 */
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowGeometry.h"
#include "platform/windows/WindowTabs.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

namespace {

// A window as its owner sees it: it records what the layer tells it and answers close
// requests as told.
struct TestWindow {
    // The callbacks hold this object's address, so a test window must stay where it was built for
    // as long as its widget is registered.
    explicit TestWindow(const QString &title, TabbingMode mode = TabbingMode::preferred, QSize content = QSize(600, 400))
        : widget(std::make_unique<QWidget>())
    {
        // Qt replaces the placeholder with the edited mark when the window is modified and removes
        // it otherwise.
        widget->setWindowTitle(title + QStringLiteral("[*]"));
        widget->resize(content);
        // A new frame's minimum is later compared with these numbers.
        widget->setMinimumSize(300, 200);
        TabbedWindowEvents events;
        // The answer goes through done on both paths, once. Closing comes first, so the widget is
        // already hidden when the layer hears that it may go; it is not deleted, since the
        // unique_ptr still owns it.
        events.closeRequest = [this](std::function<void(bool)> done) {
            ++closeRequests;
            if (refuses) {
                done(false);
                return;
            }
            widget->close();
            done(true);
        };
        events.didBecomeKey = [this] { ++keys; };
        events.didEnterFullScreen = [this] { ++enteredFullScreen; };
        events.didExitFullScreen = [this] { ++exitedFullScreen; };
        WindowTabs::shared().add(widget.get(), events);
        WindowTabs::shared().setTabbingMode(widget.get(), mode);
    }

    QWidget *operator->() const { return widget.get(); }
    QWidget *get() const { return widget.get(); }
    // Asked anew on each call, because a window changes frames during a test. It gives null while
    // the window is in none.
    WindowFrame *frame() const { return WindowTabs::shared().frameOf(widget.get()); }

    std::unique_ptr<QWidget> widget;
    bool refuses = false;
    int closeRequests = 0;
    int keys = 0;
    int enteredFullScreen = 0;
    int exitedFullScreen = 0;
};

class WindowTabsTest : public ::testing::Test {
protected:
    // The test's own windows are already gone here, so what remains are frames left behind. The
    // switch and the hook are reset because they would carry over into the next test, where a hook
    // could refer to variables that no longer exist.
    void TearDown() override
    {
        WindowTabs::shared().setAllowsTabbing(true);
        WindowTabs::shared().setNewFrameHook({});
        for (WindowFrame *frame : WindowTabs::shared().frames())
            delete frame;
        settle();
    }
    // Deferred deletes are sent by hand because processEvents leaves them alone outside an event
    // loop. Three rounds are run since handling one event can post others, such as a closed tab
    // that leads to an empty frame being deleted.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Key changes depend on the frame being active, so the helper waits for that. A failed
    // assertion leaves only this helper, not the calling test, which then goes on with a window
    // that is not active.
    static void show(TestWindow &window)
    {
        WindowTabs::shared().show(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame()));
        settle();
    }
    // Reads the title of the native window, where Qt has already resolved the placeholder, and not
    // the raw title of the widget.
    static QString shownTitle(const WindowFrame *frame) { return frame->windowHandle()->title(); }
};

TEST_F(WindowTabsTest, WindowsThatPreferTabsJoinTheFrontFrameAndTheBarShowsFromTwoTabs)
{
    TestWindow a(QStringLiteral("a.png"));
    show(a);
    EXPECT_FALSE(a.frame()->tabBar()->isVisible());

    TestWindow b(QStringLiteral("b.png"));
    show(b);
    ASSERT_EQ(b.frame(), a.frame());
    EXPECT_EQ(a.frame()->windows(), (QList<QWidget *>{a.get(), b.get()}));
    EXPECT_EQ(a.frame()->currentWindow(), b.get());
    EXPECT_TRUE(a.frame()->tabBar()->isVisible());
    EXPECT_EQ(a.frame()->tabBar()->tabText(0), QStringLiteral("a.png"));
    EXPECT_EQ(a.frame()->tabBar()->tabText(1), QStringLiteral("b.png"));
    // Counts frames, not tabs: the second window must not have left an empty frame of its own
    // behind.
    EXPECT_EQ(WindowTabs::shared().frames().size(), 1);
    // The joining tab takes the frame's size.
    EXPECT_EQ(b->size(), a.frame()->contentSize());
}

TEST_F(WindowTabsTest, AWindowGetsItsOwnFrameWhenItOrTheFrontWindowRefusesTabs)
{
    struct Case {
        const char *name;
        TabbingMode front, next;
        bool allowsTabbing;
        bool joins;
    };
    // The first case is the control; each of the others changes one condition from it, and any
    // single refusal is enough for a separate frame.
    const Case cases[] = {
        {"both prefer", TabbingMode::preferred, TabbingMode::preferred, true, true},
        {"the new one refuses", TabbingMode::preferred, TabbingMode::disallowed, true, false},
        {"the front one refuses", TabbingMode::disallowed, TabbingMode::preferred, true, false},
        {"tabs switched off", TabbingMode::preferred, TabbingMode::preferred, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every pass, since the value stays in the shared object from one case to the next.
        WindowTabs::shared().setAllowsTabbing(c.allowsTabbing);
        TestWindow front(QStringLiteral("front"), c.front);
        show(front);
        TestWindow next(QStringLiteral("next"), c.next);
        show(next);
        EXPECT_EQ(next.frame() == front.frame(), c.joins);
        // The list runs from the latest key window to the oldest, whether or not the two share a
        // frame.
        EXPECT_EQ(WindowTabs::shared().windows().first(), next.get());
        if (!c.joins) {
            // A later frame cascades from the front one.
            const QPoint step(WindowGeometry::cascadeStep, WindowGeometry::cascadeStep);
            EXPECT_EQ(next.frame()->frameGeometry().topLeft(), front.frame()->frameGeometry().topLeft() + step);
        }
    }
}

TEST_F(WindowTabsTest, TheFrameShowsTheCurrentTitleWithSubtitleAndEditedMarker)
{
    TestWindow a(QStringLiteral("a.png"));
    show(a);
    WindowFrame *frame = a.frame();
    EXPECT_EQ(shownTitle(frame), QStringLiteral("a.png"));

    WindowTabs::shared().setSubtitle(a.get(), QStringLiteral("3 of 12"));
    // The subtitle follows an em dash in the title bar only. The edited mark belongs to the title,
    // so it stands before the dash, and the tab shows the title with its mark but no subtitle.
    EXPECT_EQ(shownTitle(frame), QStringLiteral("a.png \u2014 3 of 12"));
    a->setWindowModified(true);
    EXPECT_EQ(shownTitle(frame), QStringLiteral("a.png* \u2014 3 of 12"));
    EXPECT_EQ(frame->tabBar()->tabText(0), QStringLiteral("a.png*"));

    TestWindow b(QStringLiteral("b.png"));
    show(b);
    EXPECT_EQ(shownTitle(frame), QStringLiteral("b.png")) << "the current tab's";
    // Changed while another tab is current, so it must be stored with the window and appear only
    // when its tab comes forward. An empty subtitle takes the dash away as well.
    WindowTabs::shared().setSubtitle(a.get(), QString());
    frame->setCurrentWindow(a.get());
    EXPECT_EQ(shownTitle(frame), QStringLiteral("a.png*"));
    a->setWindowTitle(QStringLiteral("renamed.png[*]"));
    EXPECT_EQ(shownTitle(frame), QStringLiteral("renamed.png*"));
    EXPECT_EQ(frame->tabBar()->tabText(0), QStringLiteral("renamed.png*"));
    EXPECT_EQ(frame->tabBar()->tabText(1), QStringLiteral("b.png")) << "only the edited tab is marked";
}

// Each tab shows its window's title as the title bar shows it when that tab is current, the
// edited mark included: for the placeholder, for a literal "[*]" written "[*][*]", and for a
// title without a placeholder, which shows no mark.
TEST_F(WindowTabsTest, ATabShowsTheEditedMarkAsTheTitleBarDoes)
{
    TestWindow a(QStringLiteral("a"));
    show(a);
    TestWindow b(QStringLiteral("b"));
    show(b);
    WindowFrame *frame = a.frame();
    ASSERT_EQ(b.frame(), frame);
    struct Case {
        const char *title;
        bool edited;
        const char *shown;
    };
    // Placeholders are taken in pairs from the left: in a run of three the first two give a
    // literal "[*]" and the third becomes the mark, hence "[*]*".
    const Case cases[] = {
        {"edit (recovered)[*]", true, "edit (recovered)*"},
        {"edit (recovered)[*]", false, "edit (recovered)"},
        {"[*][*] kept[*]", true, "[*] kept*"},
        {"[*][*][*]", true, "[*]*"},
        {"plain", true, "plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        a->setWindowTitle(QString::fromUtf8(c.title));
        a->setWindowModified(c.edited);
        // Shown while the other tab is current, then as the current one.
        EXPECT_EQ(frame->tabBar()->tabText(0), QString::fromUtf8(c.shown));
        frame->setCurrentWindow(a.get());
        EXPECT_EQ(frame->tabBar()->tabText(0), shownTitle(frame));
        EXPECT_EQ(shownTitle(frame), QString::fromUtf8(c.shown));
        // Puts the edited window in the background again, so that the next case also starts with
        // it hidden.
        frame->setCurrentWindow(b.get());
    }
}

TEST_F(WindowTabsTest, AWindowBecomesKeyWhenItsTabIsCurrentInTheActiveFrame)
{
    TestWindow a(QStringLiteral("a"));
    show(a);
    EXPECT_EQ(a.keys, 1);
    TestWindow b(QStringLiteral("b"));
    show(b);
    EXPECT_EQ(b.keys, 1);
    // The second window came last, so it leads the list although its tab stands second in the bar.
    EXPECT_EQ(WindowTabs::shared().windows(), (QList<QWidget *>{b.get(), a.get()}));

    // A click on the other tab.
    QTabBar *bar = a.frame()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(a.frame()->currentWindow(), a.get());
    EXPECT_EQ(a.keys, 2);
    EXPECT_EQ(WindowTabs::shared().windows(), (QList<QWidget *>{a.get(), b.get()}));

    // A window of another frame, then the first frame again.
    TestWindow c(QStringLiteral("c"), TabbingMode::disallowed);
    show(c);
    EXPECT_EQ(c.keys, 1);
    // The window is already shown, so this only brings its frame forward.
    WindowTabs::shared().show(a.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(a.frame()));
    settle();
    // One for the first show, one for the click and one for the return of its frame. The other tab
    // of that frame was not current, so it stays at 1.
    EXPECT_EQ(a.keys, 3);
    EXPECT_EQ(b.keys, 1);
    // Moving to the front takes a window out of its old place, and the rest keep their order.
    EXPECT_EQ(WindowTabs::shared().windows(), (QList<QWidget *>{a.get(), c.get(), b.get()}));
}

TEST_F(WindowTabsTest, ClosingATabAsksItsOwnerWhoMayKeepIt)
{
    TestWindow a(QStringLiteral("a"));
    show(a);
    TestWindow b(QStringLiteral("b"));
    show(b);
    QTabBar *bar = a.frame()->tabBar();

    b.refuses = true;
    // Sends the bar's own signal instead of clicking a close button, whose position depends on the
    // style. Index 1 is the second window.
    Q_EMIT bar->tabCloseRequested(1);
    EXPECT_EQ(b.closeRequests, 1);
    EXPECT_EQ(a.frame()->windows().size(), 2);

    b.refuses = false;
    Q_EMIT bar->tabCloseRequested(1);
    settle();
    EXPECT_EQ(b.frame(), nullptr);
    // Only the window that agreed is taken out; the frame and its bar live on, so the pointer to
    // the bar stays valid.
    EXPECT_EQ(a.frame()->windows(), QList<QWidget *>{a.get()});
    EXPECT_FALSE(bar->isVisible()) << "one tab left";
    EXPECT_EQ(a.frame()->currentWindow(), a.get());
    EXPECT_EQ(a.keys, 2) << "the tab left behind becomes key";
    EXPECT_EQ(WindowTabs::shared().windows(), QList<QWidget *>{a.get()});
    EXPECT_TRUE(b.widget) << "the owner keeps its window";
    // Without a parent again, the widget can no longer be deleted along with the frame.
    EXPECT_FALSE(b->parentWidget());
}

TEST_F(WindowTabsTest, ClosingAFrameClosesItsTabsInTurnAndStopsAtTheFirstThatStays)
{
    TestWindow a(QStringLiteral("a"));
    show(a);
    TestWindow b(QStringLiteral("b"));
    show(b);
    TestWindow c(QStringLiteral("c"));
    show(c);
    // Watches the frame without owning it, so the test can see it alive after the first attempt
    // and gone after the second.
    QPointer<WindowFrame> frame = a.frame();

    b.refuses = true;
    // The tabs are asked in bar order. The first closes, the second refuses and ends the round, so
    // the third is never asked and close reports failure.
    EXPECT_FALSE(frame->close());
    settle();
    EXPECT_EQ(a.closeRequests, 1);
    EXPECT_EQ(b.closeRequests, 1);
    EXPECT_EQ(c.closeRequests, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->windows(), (QList<QWidget *>{b.get(), c.get()}));

    b.refuses = false;
    // Starts again from the tab that refused, which is now first; both agree, and the frame is
    // left empty.
    frame->close();
    settle();
    EXPECT_EQ(c.closeRequests, 1);
    EXPECT_FALSE(frame) << "an empty frame goes";
    EXPECT_TRUE(WindowTabs::shared().windows().isEmpty());
}

TEST_F(WindowTabsTest, AWindowHiddenOrDestroyedLeavesItsFrame)
{
    // Held by pointer so that the test can destroy it while its frame still exists.
    auto a = std::make_unique<TestWindow>(QStringLiteral("a"));
    show(*a);
    TestWindow b(QStringLiteral("b"));
    show(b);
    QPointer<WindowFrame> frame = b.frame();

    // The widget goes without a close request, so the layer has to notice the destruction itself
    // and drop its entry.
    a.reset();
    settle();
    EXPECT_EQ(frame->windows(), QList<QWidget *>{b.get()});

    // Hiding takes the last window out of the frame, and the frame goes with it, while the widget
    // stays usable for its owner.
    b->hide();
    settle();
    EXPECT_FALSE(frame);
    EXPECT_FALSE(b->parentWidget());
    EXPECT_FALSE(b->isVisible());

    // Shown again, it gets a new frame.
    show(b);
    ASSERT_TRUE(b.frame());
    EXPECT_TRUE(b->isVisible());
}

TEST_F(WindowTabsTest, AFrameThatGoesGivesItsWindowsBack)
{
    TestWindow a(QStringLiteral("a"));
    show(a);
    TestWindow b(QStringLiteral("b"));
    show(b);
    // Qt deletes a widget's children with it, so the frame has to release its windows first.
    // Otherwise the test windows would delete them a second time.
    delete a.frame();
    EXPECT_FALSE(a->parentWidget());
    EXPECT_FALSE(b->parentWidget());
    EXPECT_TRUE(WindowTabs::shared().windows().isEmpty());
    EXPECT_FALSE(a.frame());
}

TEST_F(WindowTabsTest, ANewFrameFitsItsContentAndTheHookSeesEveryNewFrame)
{
    int hooked = 0;
    // The counter is local and the hook is shared, which is why TearDown clears the hook.
    WindowTabs::shared().setNewFrameHook([&](WindowFrame *) { ++hooked; });
    TestWindow a(QStringLiteral("a"), TabbingMode::preferred, QSize(700, 500));
    show(a);
    // The requested size is that of the content, so the frame has to be larger by its bars.
    EXPECT_EQ(a->size(), QSize(700, 500));
    TestWindow b(QStringLiteral("b"));
    show(b);
    TestWindow c(QStringLiteral("c"), TabbingMode::disallowed, QSize(640, 480));
    show(c);
    EXPECT_EQ(c->size(), QSize(640, 480));
    // The first and third windows each get a new frame; the second joins the first and does not
    // count.
    EXPECT_EQ(hooked, 2);
    // The frame's minimum is its window's plus its bars.
    EXPECT_GE(a.frame()->minimumSizeHint().width(), 300);
    EXPECT_GE(a.frame()->minimumSizeHint().height(), 200 + a.frame()->tabBar()->sizeHint().height());
}

// A window designed for a larger screen than this one: its minimum gives way to the visible
// frame, and its frame stands inside it, the tab bar and a menu bar included.
TEST_F(WindowTabsTest, AWindowLargerThanTheScreenIsKeptInsideItsVisibleFrame)
{
    const QRect area = WindowGeometry::visibleFrame(QGuiApplication::primaryScreen());
    // The hook adds a menu bar to each new frame, so the height available for the content is less
    // than the visible frame before any tab bar appears.
    WindowTabs::shared().setNewFrameHook([](WindowFrame *frame) {
        auto *bar = new QMenuBar(frame);
        bar->addMenu(QStringLiteral("File"));
        frame->setMenuBar(bar);
    });
    const QSize wanted = area.size() + QSize(200, 100);
    // Looks at the frame with its decorations, and at the minimum as well: a minimum larger than
    // the area would let the window manager or a resize push the frame out again.
    auto inside = [&area](const WindowFrame *frame) {
        EXPECT_TRUE(area.contains(frame->frameGeometry())) << testing::PrintToString(frame->frameGeometry());
        EXPECT_LE(frame->minimumSize().width(), area.width());
        EXPECT_LE(frame->minimumSize().height(), area.height());
    };
    TestWindow first(QStringLiteral("first"), TabbingMode::preferred, wanted);
    WindowTabs::shared().setMinimumContentSize(first.get(), wanted);
    show(first);
    {
        SCOPED_TRACE("the first frame");
        inside(first.frame());
    }
    // A second tab brings the tab bar: less room for the content.
    TestWindow tab(QStringLiteral("tab"), TabbingMode::preferred, wanted);
    WindowTabs::shared().setMinimumContentSize(tab.get(), wanted);
    show(tab);
    // The check that follows means something only if the second window really joined and brought
    // up the tab bar.
    ASSERT_EQ(tab.frame(), first.frame());
    {
        SCOPED_TRACE("with the tab bar");
        inside(first.frame());
    }
    // A later frame cascades, but not out of the area.
    TestWindow later(QStringLiteral("later"), TabbingMode::disallowed, wanted);
    WindowTabs::shared().setMinimumContentSize(later.get(), wanted);
    show(later);
    ASSERT_NE(later.frame(), first.frame());
    {
        SCOPED_TRACE("a cascaded frame");
        inside(later.frame());
    }
    // Where the screen has room, the window keeps the minimum it asks for.
    TestWindow small(QStringLiteral("small"), TabbingMode::disallowed, QSize(400, 300));
    // Replaces the 300 × 200 set by the constructor, so finding 350 × 250 afterwards shows that
    // the requested minimum was applied and not reduced.
    WindowTabs::shared().setMinimumContentSize(small.get(), QSize(350, 250));
    show(small);
    EXPECT_EQ(small->minimumSize(), QSize(350, 250));
    EXPECT_EQ(small->size(), QSize(400, 300));
}

TEST_F(WindowTabsTest, FullScreenIsTheFramesAndEveryTabHearsOfIt)
{
    TestWindow a(QStringLiteral("a"));
    show(a);
    TestWindow b(QStringLiteral("b"));
    show(b);
    TestWindow other(QStringLiteral("other"), TabbingMode::disallowed);
    show(other);

    // The state belongs to the frame, so its hidden tab is told as well, while a window in another
    // frame hears nothing.
    a.frame()->showFullScreen();
    settle();
    EXPECT_EQ(a.enteredFullScreen, 1);
    EXPECT_EQ(b.enteredFullScreen, 1);
    EXPECT_EQ(other.enteredFullScreen, 0);
    a.frame()->showNormal();
    // The change arrives as an event, so the counts are right only after the events have been
    // handled.
    settle();
    EXPECT_EQ(a.exitedFullScreen, 1);
    EXPECT_EQ(b.exitedFullScreen, 1);
}

// QStackedWidget gives a page back its focus widget when the focus was on the page it hides;
// the frame does it when the focus was anywhere else.
TEST_F(WindowTabsTest, EachTabKeepsItsFocus)
{
    TestWindow a(QStringLiteral("a"));
    auto *a1 = new QLineEdit(a.get());
    auto *a2 = new QLineEdit(a.get());
    a2->move(0, 40);
    TestWindow b(QStringLiteral("b"));
    auto *b1 = new QLineEdit(b.get());
    auto *b2 = new QLineEdit(b.get());
    b2->move(0, 40);
    show(a);
    // The focus goes to the second field, because the first is where a page without a memory of
    // its own would be likely to start.
    a2->setFocus();
    show(b);
    b2->setFocus();
    (void)a1;
    (void)b1;

    WindowFrame *frame = a.frame();
    frame->setCurrentWindow(a.get());
    EXPECT_EQ(QApplication::focusWidget(), a2);
    frame->setCurrentWindow(b.get());
    EXPECT_EQ(QApplication::focusWidget(), b2);

    // Focus outside the stack.
    auto *outside = new QLineEdit(frame);
    // A child of the frame but of no page, so the switch below starts with the focus outside both
    // tabs.
    outside->show();
    outside->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), outside);
    frame->setCurrentWindow(a.get());
    // The field was last focused two switches ago, so the frame must remember it for each window
    // separately and not just the latest one.
    EXPECT_EQ(QApplication::focusWidget(), a2);
}

} // namespace
