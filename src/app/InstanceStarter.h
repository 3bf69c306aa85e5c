#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

// Starts a separate copy of the program (Open Another Kolvane, and a file that opens in a
// separate copy). One replaceable entry, so that tests can record what would start.
namespace InstanceStarter {

// Starts `program` with `arguments` as a detached process; its process id, or the failure.
using Starter = std::function<Result<qint64>(const QString &program, const QStringList &arguments)>;

// The starter in use (the real one unless replaced).
const Starter &starter();
// Puts `starter` in place (an empty one puts the real one back); returns the previous one.
Starter install(Starter starter);

// The real starter: QProcess::startDetached with the argument list, never a shell.
Result<qint64> startDetached(const QString &program, const QStringList &arguments);

// The program's arguments for a separate copy: "--new-instance", then "--" and the file when
// there is one (so a file named like an option stays a file).
QStringList argumentsFor(const QString &path = {});

// Starts this program as a separate copy, with `path` when given.
Result<qint64> startSeparateCopy(const QString &path = {});

} // namespace InstanceStarter
