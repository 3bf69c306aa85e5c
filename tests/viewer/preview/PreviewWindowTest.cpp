// The panel on a real X server: it takes the focus when shown, closes when another window is
// activated, stays through a deactivation that is undone before the event loop turns, keeps
// to the visible area a desktop leaves it, and without a compositor shows no black corners.
#include "PreviewFixture.h"

#include "support/Waiting.h"
#include "viewer/preview/PreviewPanel.h"

#include "viewer/preview/PreviewModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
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

// Xvfb runs no compositor: what the panel leaves transparent shows black on the screen, so there
// the panel is opaque and each of its corners shows the panel or the window behind it.
TEST_F(PreviewWindowUnderX11, WithoutACompositorNoCornerOfThePanelIsBlack)
{
    class Behind : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(40, 160, 60)); }
    };
    Behind behind;
    behind.setGeometry(0, 0, 900, 700);
    behind.show();
    ASSERT_TRUE(waitUntil([&] { return behind.isVisible(); }, 5000));
    PreviewPanel::show(urls({picture(QStringLiteral("corners.jpg"), 600, 400)}), QPointF(100, 100));
    QPointer<PreviewPanel> panel = PreviewPanel::current();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return PreviewPanel::currentModel() && !PreviewPanel::currentModel()->image().isNull(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->windowHandle()));
    const auto screen = [] {
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
        import.waitForFinished(10000);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    };
    // The X server shows the panel a moment after Qt has drawn it.
    QImage shown;
    const QPoint middle = panel->geometry().center() * panel->devicePixelRatioF();
    ASSERT_TRUE(waitUntil([&] {
        shown = screen();
        return !shown.isNull() && (shown.pixel(middle) & 0xffffff) != 0;
    }, 10000));
    const qreal ratio = panel->devicePixelRatioF();
    const QRect frame = panel->geometry();
    const QRect device(QPoint(qRound(frame.x() * ratio), qRound(frame.y() * ratio)),
                       QSize(qRound(frame.width() * ratio), qRound(frame.height() * ratio)));
    for (const QPoint corner : {device.topLeft(), device.topRight(), device.bottomLeft(), device.bottomRight()}) {
        // A pixel inside, one off each edge.
        const QPoint inside(corner.x() + (corner.x() == device.left() ? 1 : -1),
                            corner.y() + (corner.y() == device.top() ? 1 : -1));
        SCOPED_TRACE(testing::Message() << inside.x() << "," << inside.y());
        EXPECT_NE(shown.pixel(inside) & 0xffffff, 0u) << "black where the panel's corner is";
    }
}
