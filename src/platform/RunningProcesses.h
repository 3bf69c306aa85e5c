#pragma once

#include <QString>
#include <QtGlobal>

// Other running processes, as far as the program needs to know them.
namespace RunningProcesses {

// The file name of the program process `pid` runs (from /proc/PID/exe, a trailing
// " (deleted)" dropped); empty when it has ended or cannot be read.
QString executableName(qint64 pid);

// Whether `pid` is a running instance of this program: a process whose executable has the same
// file name as ours. One whose executable cannot be read is not.
bool isInstanceOfThisProgram(qint64 pid);

} // namespace RunningProcesses
