#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// The rules by which windows are placed, sized and maximized, as pure functions of rectangles
// where they can be (logical pixels, y down), so they can be checked without a screen.
namespace WindowGeometry {

// The screen windows are placed on: the active window's, else the primary one; none without a
// screen.
QScreen *mainScreen();

// The part of a screen windows may cover (without panels and docks); a 1440 × 900 area at the
// origin without a screen.
QRect visibleFrame(const QScreen *screen);

// A frame fills an area when each of its four edges lies less than 3 points from the area's.
bool fillsArea(const QRect &frame, const QRect &area);

// The area's middle 80 %: 10 % of its width off the left and right, 10 % of its height off the
// top and bottom, rounded to whole points.
QRect middleOfArea(const QRect &area);

// The decorations a window manager puts around a window: frameGeometry() − geometry(). None
// before the window is shown, or without a window manager.
QMargins frameMargins(const QWidget *window);

// The client geometry (what QWidget::setGeometry takes) that gives a window the frame `frame`
// with decorations `margins`.
QRect clientGeometry(const QRect &frame, const QMargins &margins);

// Where a window of `size` stands centred on `area`.
QPoint centredOrigin(const QSize &size, const QRect &area);

// Where a window of `size` stands after the window whose frame is `front`: down and to the
// right by one step, back at the area's top left when it would leave the area.
QPoint cascadedOrigin(const QRect &front, const QSize &size, const QRect &area);

// `frame` made no larger than `area`, then moved inside it: an edge that would stand outside
// comes to the area's edge, the top left first when the frame fills the area.
QRect fittedInside(const QRect &frame, const QRect &area);

// The largest minimum content size a window may ask on a screen whose visible frame is
// `area`, in a frame with decorations `margins` and bars of `bars` around the content, so
// that the frame's minimum never exceeds the area: `wanted`, bounded by what is left.
QSize boundedMinimum(const QSize &wanted, const QRect &area, const QMargins &margins, const QSize &bars);

// The step between cascaded windows.
inline constexpr int cascadeStep = 24;

} // namespace WindowGeometry
