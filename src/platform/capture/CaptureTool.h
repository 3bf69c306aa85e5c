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

// Runs the tool; `done` runs once, on the main thread, never before run() returned. The whole
// screen is `mainScreen` (the primary screen when none is given).
void run(CaptureMode mode, QScreen *mainScreen, std::function<void(Outcome)> done);

} // namespace CaptureTool
