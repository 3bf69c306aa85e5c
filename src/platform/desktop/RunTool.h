#pragma once

#include <QString>
#include <QStringList>

// Runs a command-line tool and waits for it: the arguments as a list (no shell), output and
// errors discarded, input and environment inherited. Returns the exit code, or -1 when the tool
// cannot be started or does not exit normally (a crash, a signal). Any thread; blocks it.
int runTool(const QString &program, const QStringList &arguments);
