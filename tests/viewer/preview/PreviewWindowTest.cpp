// The panel on a real X server: it takes the focus when shown, closes when another window is
// activated, stays through a deactivation that is undone before the event loop turns, and keeps
// to the visible area a desktop leaves it.
#include "PreviewFixture.h"

#include "support/Waiting.h"
#include "viewer/preview/PreviewPanel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QWidget>

namespace {

using PreviewWindowUnderX11 = PreviewFixture;

} // namespace

TEST_F(PreviewWindowUnderX11, ActivatingAnotherWindowClosesThePanel)
{
    QWidget other;
    other.setGeometry(900, 600, 300, 200);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return other.isVisible(); }, 5000));

    PreviewPanel::show(urls({picture(QStringLiteral("a.png"), 40, 30)}), QPointF(100, 100));
    QPointer<PreviewPanel> panel = PreviewPanel::current();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel && panel->isActiveWindow(); }, 5000));

    other.activateWindow();
    EXPECT_TRUE(waitUntil([] { return !PreviewPanel::current(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !panel; }, 2000));
}

TEST_F(PreviewWindowUnderX11, ADeactivationUndoneInTheSameTurnKeepsThePanel)
{
    QWidget other;
    other.setGeometry(900, 600, 300, 200);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return other.isVisible(); }, 5000));
    PreviewPanel::show(urls({picture(QStringLiteral("a.png"), 40, 30)}), QPointF(100, 100));
    QPointer<PreviewPanel> panel = PreviewPanel::current();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel && panel->isActiveWindow(); }, 5000));

    // Another window becomes the active one and hands the activation back before the event
    // loop turns: the panel sees its deactivation, but not the loss of focus.
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(panel->isActiveWindow());
    QApplication::setActiveWindow(panel);
    waitFor(300);
    EXPECT_EQ(PreviewPanel::current(), panel);
    EXPECT_TRUE(panel && panel->isVisible());
}

// A desktop's panels leave the screen's visible area smaller than the screen (the work area
// the window manager publishes on the root window): the panel keeps 8 points off its edges.
TEST_F(PreviewWindowUnderX11, PlacementKeepsToTheScreensVisibleArea)
{
    ASSERT_TRUE(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-format"), QStringLiteral("_NET_WORKAREA"),
                                              QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                                              QStringLiteral("0,40,1920,1000")}));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->availableGeometry() == QRect(0, 40, 1920, 1000); }, 5000));
    const QString file = picture(QStringLiteral("wide.jpg"), 800, 600);
    // Near the top: held 8 below the visible area's top; near the bottom: flipped above the
    // pointer, since the area ends 40 points above the screen's bottom.
    PreviewPanel::show(urls({file}), QPointF(100, 20));
    ASSERT_TRUE(PreviewPanel::current());
    EXPECT_EQ(PreviewPanel::current()->geometry().topLeft(), QPoint(114, 48));
    PreviewPanel::show(urls({file}), QPointF(100, 620));
    EXPECT_EQ(PreviewPanel::current()->geometry().topLeft(), QPoint(114, 620 - 14 - 418));
    run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_WORKAREA")});
}
