// The panel on a real X server: it takes the focus when shown, closes when another window is
// activated, and stays through a deactivation that is undone before the event loop turns.
#include "PreviewFixture.h"

#include "support/Waiting.h"
#include "viewer/preview/PreviewPanel.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

using PreviewFocusUnderX11 = PreviewFixture;

} // namespace

TEST_F(PreviewFocusUnderX11, ActivatingAnotherWindowClosesThePanel)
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

TEST_F(PreviewFocusUnderX11, ADeactivationUndoneInTheSameTurnKeepsThePanel)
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
