#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// A program a test starts, with the test's own environment (its private home, XDG folders and
// TMPDIR) and the changes given. Its output is read line by line; ending it closes its input,
// or kills it by its id; whatever still runs at the end is ended and reaped.
class ChildProcess {
public:
    ChildProcess(const QString &program, const QStringList &arguments,
                 const QList<std::pair<QString, QString>> &environment = {});
    ~ChildProcess();

    // Waits until a line read so far starts with `prefix`; the first such line, or empty after
    // `ms` or once the probe has ended without one.
    QString waitForLine(const QString &prefix, int ms = 10000);
    // Every line read so far.
    const QStringList &lines() const { return m_lines; }
    int countLines(const QString &prefix) const;
    // Whether it is still running.
    bool isRunning() const { return m_process->state() != QProcess::NotRunning; }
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
