#pragma once

#include "objects/PhotoRef.h"

#include <QString>

#include <optional>

class QWidget;

namespace PhotoEditingLauncher {

// Main thread. Opens the photo in Kolvane Photos: starts kolvane-photos-host from the program's
// own folder with {"--", the asset id}, detached, so the session outlives a quit of the program.
// Returns the host's process id; a failed start shows "Kolvane Photos could not be started."
// (on the window, when given) and returns none.
std::optional<qint64> edit(const PhotoRef &photo, QWidget *window = nullptr);

// kolvane-photos-host beside the running program.
QString hostProgram();
// Tests: another program in its place (empty puts the real one back).
void setHostProgramForTests(const QString &program);

} // namespace PhotoEditingLauncher
