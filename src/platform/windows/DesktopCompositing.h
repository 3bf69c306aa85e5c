#pragma once

// Whether the desktop blends a window's translucent pixels with what lies under it. On X11 only
// a running compositing manager does (it owns the _NET_WM_CM_S<screen> selection); without one
// a pixel of alpha 0 shows as black. Other platforms (Wayland, offscreen) always blend. Asked
// when a window is made: a compositor started or stopped later is not followed. Main thread.
namespace DesktopCompositing {

bool isActive();

} // namespace DesktopCompositing
