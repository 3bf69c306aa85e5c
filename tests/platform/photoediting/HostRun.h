#pragma once

// The host program run as a user would start it: its own HOME, XDG folders and TMPDIR under a
// fresh folder (the photo library in its Pictures folder), and driven from outside.

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class HostRun {
public:
    // A fresh home; `library()` is the library root the program will open there.
    HostRun();
    ~HostRun();

    const QString &home() const { return m_home; }
    QString libraryRoot() const;
    // The environment the program gets (and that a launcher in this process passes on).
    QHash<QString, QString> environment(const QString &platform) const;

    // Starts `program` (the host by default) with the arguments.
    void start(const QStringList &arguments, const QString &platform = QStringLiteral("offscreen"),
               const QString &program = {}, const QString &workingDirectory = {},
               const QHash<QString, QString> &extra = {});
    std::optional<int> finish(int milliseconds = 30000);
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void kill();
    QString standardError();
    // Waits for the process's standard error to hold the text.
    bool waitForError(const QString &text, int milliseconds = 15000);
    // Whether the running process has the file mapped.
    bool maps(const QString &path) const;

    // X11 (through xdotool): the process's visible windows, their names and geometry.
    static QStringList windowsOf(qint64 pid, int milliseconds = 15000);
    static QString windowName(const QString &window);
    static QRect windowGeometry(const QString &window);
    static void xdotool(const QStringList &arguments);
    // A left-button drag through the points, in screen coordinates.
    static void drag(const QList<QPoint> &points);
    static void clickAt(QPoint point);

private:
    QString m_home;
    QProcess m_process;
    QByteArray m_error;
};

// Every file of a library but its index and lock, by path under the root.
QHash<QString, QByteArray> librarySnapshot(const QString &root);
