/*
 * Runs a child process and turns its standard output into whole lines. readLines() alone moves
 * bytes from the process into m_pending and from there into m_lines; waitForLine() and
 * waitForExit() call it, so lines() and countLines() show what the last such call took in.
 */
#include "ProbeProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <algorithm>

ProbeProcess::ProbeProcess(const QString &runtimeRoot, const QStringList &arguments)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeRoot);
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(QStringLiteral(KOLVANE_INSTANCE_PROBE), arguments);
    m_process->waitForStarted();
}

ProbeProcess::~ProbeProcess()
{
    // finish() also gives -1 for a crash, so kill() may meet a process that has already ended.
    if (m_process->state() != QProcess::NotRunning && finish(5000) == -1)
        kill();
}

void ProbeProcess::readLines()
{
    m_pending += m_process->readAllStandardOutput();
    qsizetype end = 0;
    // Text after the last newline stays in m_pending until a later read completes it: "rea" and
    // then "dy\n" give the one line "ready".
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

QString ProbeProcess::waitForLine(const QString &prefix, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        readLines();
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                return line;
        }
        // Tested after the read and the scan, so a line printed just before the exit is still
        // found.
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            return {};
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

int ProbeProcess::countLines(const QString &prefix) const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const QString &line) { return line.startsWith(prefix); }));
}

int ProbeProcess::finish(int ms)
{
    m_process->closeWriteChannel();
    return waitForExit(ms);
}

int ProbeProcess::waitForExit(int ms)
{
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(ms))
        return -1;
    readLines();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void ProbeProcess::kill()
{
    m_process->kill();
    m_process->waitForFinished(10000);
}
