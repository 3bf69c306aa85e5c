/*
 * Identifies processes by executable file name, so a copy of the program started from another
 * folder also counts as an instance.
 */
#include "platform/RunningProcesses.h"

#include <QCoreApplication>
#include <QFileInfo>

QString RunningProcesses::executableName(qint64 pid)
{
    if (pid <= 0)
        return {};
    // An unreadable link gives an empty target, hence an empty name.
    QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

bool RunningProcesses::isInstanceOfThisProgram(qint64 pid)
{
    const QString name = executableName(pid);
    return !name.isEmpty() && name == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}
