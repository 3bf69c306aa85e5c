/*
 * Stateless calculations for placing and sizing windows, in whole pixels. A caller takes the
 * available area from visibleFrame() and the decorations from frameMargins(), works out an outer
 * frame, and turns it into a client rectangle with clientGeometry(). Edges are counted as x +
 * width, one past what QRect::right() returns.
 */
#include "platform/windows/WindowGeometry.h"

#include "platform/Rounding.h"

#include <QApplication>
#include <QRectF>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace WindowGeometry {

QScreen *mainScreen()
{
    if (QWidget *active = QApplication::activeWindow())
        if (QScreen *screen = active->screen())
            return screen;
    // Null when there is no screen at all, so callers have to check.
    return QGuiApplication::primaryScreen();
}

QRect visibleFrame(const QScreen *screen)
{
    if (!screen)
        return QRect(0, 0, 1440, 900);
    return screen->availableGeometry();
}

bool fillsArea(const QRect &frame, const QRect &area)
{
    // Edges, not QRect's last pixels: a frame exactly covering the area has equal edges.
    const QRectF f(frame);
    // QRect(0, 0, 100, 50) has right() 99, but 100 once converted. Each edge may then be off by
    // less than 3: 2 pixels still count as filling, 3 do not.
    const QRectF a(area);
    return std::abs(f.left() - a.left()) < 3 && std::abs(f.right() - a.right()) < 3 &&
           std::abs(f.top() - a.top()) < 3 && std::abs(f.bottom() - a.bottom()) < 3;
}

QRect middleOfArea(const QRect &area)
{
    const double left = area.x() + 0.1 * area.width();
    const double top = area.y() + 0.1 * area.height();
    const double right = area.x() + 0.9 * area.width();
    const double bottom = area.y() + 0.9 * area.height();
    // The edges are rounded and the size is taken from them, so both far edges land on their
    // rounded positions. An area of 1440 by 900 at the origin gives 144, 90 and a size of 1152 by
    // 720.
    const int x = Rounding::roundToInt(left);
    const int y = Rounding::roundToInt(top);
    return QRect(x, y, Rounding::roundToInt(right) - x, Rounding::roundToInt(bottom) - y);
}

QMargins frameMargins(const QWidget *window)
{
    if (!window)
        return {};
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // Both rectangles use last pixels here, so the missing one cancels out in the differences.
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QRect clientGeometry(const QRect &frame, const QMargins &margins)
{
    return frame.marginsRemoved(margins);
}

QPoint centredOrigin(const QSize &size, const QRect &area)
{
    // A size larger than the area gives an origin before its edge: 1000 wide in 800 at x 0 starts
    // at -100.
    return QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

QPoint cascadedOrigin(const QRect &front, const QSize &size, const QRect &area)
{
    QPoint origin = front.topLeft() + QPoint(cascadeStep, cascadeStep);
    // Each axis goes back to the area's edge on its own, so a window too low for another step can
    // still move right.
    if (origin.x() + size.width() > area.right() + 1)
        origin.setX(area.x());
    if (origin.y() + size.height() > area.bottom() + 1)
        origin.setY(area.y());
    return origin;
}

QRect fittedInside(const QRect &frame, const QRect &area)
{
    // The size is cut first, since the moves below rely on a frame no larger than the area. With
    // an area 1440 wide at 0, a frame at 1200 and 600 wide would end at 1800, so it moves to 840.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    // Edges, not last pixels: the right edge is x + width.
    if (fitted.x() + fitted.width() > area.x() + area.width())
        fitted.moveLeft(area.x() + area.width() - fitted.width());
    if (fitted.y() + fitted.height() > area.y() + area.height())
        fitted.moveTop(area.y() + area.height() - fitted.height());
    if (fitted.x() < area.x())
        fitted.moveLeft(area.x());
    if (fitted.y() < area.y())
        fitted.moveTop(area.y());
    return fitted;
}

QSize boundedMinimum(const QSize &wanted, const QRect &area, const QMargins &margins, const QSize &bars)
{
    const int width = area.width() - margins.left() - margins.right() - bars.width();
    const int height = area.height() - margins.top() - margins.bottom() - bars.height();
    // Margins and bars larger than the area would make the room negative, hence the floor of 0. A
    // height of 900 less 30 of margins and 40 of bars leaves 830: a wanted 1000 becomes 830, a
    // wanted 500 stays.
    return wanted.boundedTo(QSize(std::max(width, 0), std::max(height, 0)));
}

} // namespace WindowGeometry
