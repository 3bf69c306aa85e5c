/*
 * Launches another process of this program through a replaceable function object.
 * startSeparateCopy() builds the arguments and calls whatever current() holds, so a starter put in
 * by install() takes effect from the next call.
 */
#include "app/InstanceStarter.h"

#include <QCoreApplication>
#include <QProcess>

namespace InstanceStarter {

namespace {

Starter &current()
{
    static Starter starter = startDetached;
    return starter;
}

} // namespace

const Starter &starter()
{
    return current();
}

Starter install(Starter starter)
{
    // Moving out leaves the slot's content unspecified, so the next line must assign it in either
    // case.
    Starter previous = std::move(current());
    current() = starter ? std::move(starter) : Starter(startDetached);
    return previous;
}

Result<qint64> startDetached(const QString &program, const QStringList &arguments)
{
    // Uses the member form on an object, so that errorString() can explain a failure.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return fail(ErrorCode::unsupported,
                    QCoreApplication::translate("InstanceStarter", "A new copy of Kolvane could not be started. %1")
                        .arg(process.errorString()));
    return pid;
}

QStringList argumentsFor(const QString &path)
{
    QStringList arguments{QStringLiteral("--new-instance")};
    if (!path.isEmpty())
        arguments << QStringLiteral("--") << path;
    return arguments;
}

Result<qint64> startSeparateCopy(const QString &path)
{
    return starter()(QCoreApplication::applicationFilePath(), argumentsFor(path));
}

} // namespace InstanceStarter
