#pragma once

#include <QList>
#include <QRect>

// The windows other programs show on an X11 display, as a window capture chooses among them:
// the frames the window manager put around them (or, without one, the windows themselves), in
// stacking order, top-most first, in global points. Our own windows are hidden while it is
// asked. Empty off X11.
namespace X11Windows {

QList<QRect> frames();

} // namespace X11Windows
