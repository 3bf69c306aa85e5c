// Run at one and (as its own test, see CMakeLists.txt) at two device pixels per point: the
// checkerboard and the 1-point lines stay on whole device pixels.
#include "CanvasTestWindow.h"
#include "SharedSettingsGuard.h"

#include "platform/Rounding.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CanvasCrisp, CheckerSquaresAndGridLinesFallOnWholeDevicePixels)
{
    SharedSettingsGuard guard;
    guard.settings().setFullViewOnStart(false);
    guard.settings().setShowGrid(true);
    EditorStatus::resetLastFullView();

    // The checkerboard of a transparent picture: every device pixel white or grey, and squares
    // of exactly 8 points.
    auto window = CanvasTestWindow::blank(64, 32);
    runQueuedWork();
    window->status().setFitsWindow(false);
    window->canvas().setZoom(1);
    runQueuedWork();
    QImage grab = window->grabCanvas();
    const double ratio = grab.devicePixelRatio();
    const QColor grey = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
    const QPointF origin = window->canvas().widgetPoint(window->canvas().viewPoint(QPointF(0, 0))) * ratio;
    const int y = int(origin.y()) - 1;  // the bottom row of device pixels of the picture
    int run = 0;
    QColor last;
    QList<int> runs;
    for (int x = int(origin.x()); x < int(origin.x() + 64 * ratio); ++x) {
        const QColor c = TestImages::pixel(grab, x, y);
        ASSERT_TRUE(c == QColor(Qt::white) || std::abs(c.red() - grey.red()) <= 1) << x << " " << c.name().toStdString();
        if (x > int(origin.x()) && c != last) {
            runs.append(run);
            run = 0;
        }
        last = c;
        ++run;
    }
    runs.append(run);
    EXPECT_EQ(runs, QList<int>(8, int(8 * ratio)));

    // The grid at zoom 8 over a white picture: each line exactly one point of device pixels,
    // unblended at its sides.
    auto white = std::make_unique<CanvasTestWindow>(CanvasModel::blank(20, 10, QColor(Qt::white)));
    runQueuedWork();
    white->status().setFitsWindow(false);
    white->canvas().setZoom(8);
    runQueuedWork();
    grab = white->grabCanvas();
    const QPointF middle = white->canvas().widgetPoint(white->canvas().viewPoint(QPointF(0, 5.5))) * ratio;
    QList<int> lineWidths;
    int width = 0;
    for (int x = int(middle.x()); x < int(middle.x() + 20 * 8 * ratio); ++x) {
        const QColor c = TestImages::pixel(grab, x, int(middle.y()));
        if (c == QColor(Qt::white)) {
            if (width)
                lineWidths.append(width);
            width = 0;
        } else {
            EXPECT_NEAR(c.red(), 210, 2) << x;  // the grey over white, never a blend of it
            ++width;
        }
    }
    ASSERT_FALSE(lineWidths.isEmpty());
    for (int w : lineWidths)
        EXPECT_EQ(w, int(ratio));
}

} // namespace
