/*
 * Runs a program under QProcess and splits its standard output into lines that a test can wait for
 * and count. Output is taken in only while waitForLine() or waitForExit() runs, so lines() and
 * countLines() show the state as of the last such call.
 */
#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <algorithm>

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments,
                           const QList<std::pair<QString, QString>> &changes)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : changes)
        environment.insert(name, value);
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, arguments);
    m_process->waitForStarted();
}

ChildProcess::~ChildProcess()
{
    // finish() also returns -1 after a crash; kill() then has nothing left to end.
    if (m_process->state() != QProcess::NotRunning && finish(5000) == -1)
        kill();
}

// An unfinished line waits in m_pending: "ab\ncd" adds "ab" and keeps "cd". Decoding whole lines
// keeps a UTF-8 character split between two reads intact.
void ChildProcess::readLines()
{
    m_pending += m_process->readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

// Searches from the first line ever read, so a repeated call with the same prefix returns the same
// line at once. Reading comes before the state check, so output left by an ended program is still
// seen.
QString ChildProcess::waitForLine(const QString &prefix, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        readLines();
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            return {};
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

int ChildProcess::countLines(const QString &prefix) const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const QString &line) { return line.startsWith(prefix); }));
}

int ChildProcess::finish(int ms)
{
    m_process->closeWriteChannel();
    return waitForExit(ms);
}

int ChildProcess::waitForExit(int ms)
{
    // -1 stands for both a timeout and a crash; after a timeout the program is still running.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(ms))
        return -1;
    readLines();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void ChildProcess::kill()
{
    m_process->kill();
    m_process->waitForFinished(10000);
}
