#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>

#include <functional>
#include <optional>

// Picks a colour from anywhere on the screens. Every screen is grabbed first; then one
// frameless overlay over the whole desktop shows the grabs with a cross cursor and a small
// magnifier: a left click gives the grabbed pixel under it, Escape or a right click gives
// none. Where the session hands back no grab (some Wayland desktops), the desktop portal's
// colour picker is asked when one answers; otherwise the answer is none, with a beep. The
// handler runs exactly once, on the main thread.
class ScreenColorSampler {
public:
    using Handler = std::function<void(std::optional<QColor>)>;

    static void show(Handler handler);

    // What shows the sampler; tests put their own in place and get the previous one back.
    using Implementation = std::function<void(Handler)>;
    static Implementation setImplementation(Implementation implementation);
    // The beep when no colour can be picked; the application points it at its system beep.
    static void setBeep(std::function<void()> beep);
    // The grabs of the screens, one per screen; tests give an empty one to stand for a
    // session that refuses them.
    using Grabber = std::function<QList<QPixmap>()>;
    static Grabber setGrabber(Grabber grabber);

    // The overlay's way, after the grab (also what the default implementation runs).
    static void showOverlay(Handler handler);
};
