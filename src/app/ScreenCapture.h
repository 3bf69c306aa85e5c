#pragma once

#include "platform/Result.h"
#include "platform/capture/CaptureMode.h"

#include <QImage>
#include <QString>

// File ▸ Capture Screen: our windows step aside, the capture tool takes the screen (or an area
// of it) into a PNG in the user's own temporary folder, and the picture opens as a new untitled
// document. One capture at a time. Main thread.
namespace ScreenCapture {

// From the moment a capture starts until finishCapture runs.
bool captureInProgress();

// Hides our windows and runs the tool 0.4 s later (through AppDelegate::schedule); nothing while
// a capture is in progress.
void captureScreen(CaptureMode mode);
inline constexpr int hideDelayMs = 400;

// Runs the capture tool into a new "Kolvane-<UUID>.png" of the temporary folder; when it cannot
// start, or fails, the windows come back and an error alert says why.
void runScreencapture(CaptureMode mode);

// The end of a capture: the windows back, the file read, deleted when it is ours to delete (a
// regular file in our temporary folder or directly in the system's) and opened as a new untitled
// picture; a file that cannot be read ends it silently, bytes that are no picture with a beep.
void finishCapture(const QString &path);

// The grab road's picture as a PNG at zlib's fastest level in a new file readable by the owner
// alone (0600); never over anything already at the path, a link included.
Result<void> writeCaptureFile(const QString &path, const QImage &picture);

} // namespace ScreenCapture
