#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A copy of the instance probe started by a test, with the test's runtime folder. Its output is
// read line by line; ending it closes its input (it quits), or kills it by its id.
class ProbeProcess {
public:
    ProbeProcess(const QString &runtimeRoot, const QStringList &arguments);
    ~ProbeProcess();

    // Waits until a line read so far starts with `prefix`; the first such line, or empty after
    // `ms` or once the probe has ended without one.
    QString waitForLine(const QString &prefix, int ms = 10000);
    // Every line read so far.
    const QStringList &lines() const { return m_lines; }
    int countLines(const QString &prefix) const;
    // Closes its input and waits for the exit; its exit code, or -1 when it did not end.
    int finish(int ms = 10000);
    // Waits for it to end on its own; its exit code, or -1.
    int waitForExit(int ms = 10000);
    // Kills it by its id and reaps it, as a crash would leave its lock and socket behind.
    void kill();
    qint64 pid() const { return m_process->processId(); }

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_lines;
};
