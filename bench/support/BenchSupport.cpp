#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QProcess>

namespace BenchSupport {

double toolSeconds(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return seconds;
}

double convertSeconds(const QStringList &arguments)
{
    return toolSeconds(QStringLiteral("convert"), arguments);
}

} // namespace BenchSupport
