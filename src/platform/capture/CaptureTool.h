#pragma once

#include "platform/capture/CaptureMode.h"

#include <QImage>
#include <QString>

#include <functional>

class QScreen;

// Takes a screenshot the way the session allows. Where the desktop portal runs, its Screenshot
// call does it (interactive for an area or a window, so the desktop shows its own chooser; the
// portal cannot be asked for one or the other); otherwise, where the platform reads the screen
// (X11), the screens are grabbed: the whole screen at once, an area (and a window, since Qt
// knows no other program's windows) chosen on an AreaOverlay over the frozen grabs. Main thread.
namespace CaptureTool {

enum class Road { none, portal, grab };

struct Outcome {
    enum class Kind {
        picture,    // the grab road's pixels (device pixels), not yet written anywhere
        file,       // the portal's file
        cancelled,  // nothing taken (the user cancelled, or the portal left unanswered)
        failed,     // the tool could not take it; `reason` says why
    };
    Kind kind = Kind::cancelled;
    QImage picture;
    QString file;
    QString reason;
};

// The road a capture would take now.
Road road();

// How long the portal may take to answer: the interactive chooser of an area or a window, and
// the whole screen. Past it the request is closed and the capture fails with a reason.
inline constexpr int interactiveTimeLimitMs = 30000;
inline constexpr int wholeScreenTimeLimitMs = 10000;
// A shorter limit for both (tests); 0 puts the real ones back.
void setTimeLimitForTesting(int milliseconds);

// Cancels the portal request under way (the user pressed Escape): it is closed and the capture
// ends as cancelled. False (and nothing done) when no request is under way: the area overlay
// takes its own Escape.
bool cancel();

// Runs the tool; `done` runs once, on the main thread, never before run() returned. The whole
// screen is `mainScreen` (the primary screen when none is given).
void run(CaptureMode mode, QScreen *mainScreen, std::function<void(Outcome)> done);

} // namespace CaptureTool
