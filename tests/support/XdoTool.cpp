/*
 * Runs xdotool as a child process and turns its text output into window ids, names and rectangles.
 * The queries all go through one runner, so a run that fails to finish reaches them as an empty
 * string.
 */
#include "support/XdoTool.h"

#include <QHash>
#include <QProcess>

namespace XdoTool {

QString run(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

QStringList visibleWindows(qint64 pid)
{
    // Splitting an empty string would give one empty id; skipping empty parts makes it an empty
    // list.
    return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString windowName(const QString &window)
{
    return run({QStringLiteral("getwindowname"), window});
}

QRect windowGeometry(const QString &window)
{
    // "X=…\nY=…\nWIDTH=…\nHEIGHT=…" from --shell.
    const QString shell = run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QHash<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n')))
        if (const qsizetype at = line.indexOf(QLatin1Char('=')); at > 0)
            values.insert(line.left(at), line.mid(at + 1).toInt());
    // Keys that were not printed read as 0, so empty output gives an empty rectangle at the
    // origin.
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

} // namespace XdoTool
