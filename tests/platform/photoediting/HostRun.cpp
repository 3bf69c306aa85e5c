/*
 * Runs a program as a separate process in a throwaway home folder and observes it from outside,
 * through its exit code, standard error, memory map and X11 windows. start() builds the
 * environment and launches the process; finish(), waitForError() and standardError() then gather
 * its error output in one buffer, which the next start() empties. The window and mouse helpers are
 * static and keep no state. librarySnapshot() stands apart: it reads a folder's files into memory
 * so that two states can be compared.
 */
#include "HostRun.h"

#include "support/NoSessionBus.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QUuid>

HostRun::HostRun()
{
    m_home = TestImages::freshFolder(QStringLiteral("host-") + QUuid::createUuid().toString(QUuid::Id128));
    for (const char *folder : {"config", "data", "cache", "state", "runtime", "tmp", "Pictures"})
        QDir().mkpath(m_home + QLatin1Char('/') + QLatin1String(folder));
    // The XDG base directory rules want the runtime folder open to its owner alone.
    QFile::setPermissions(m_home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

HostRun::~HostRun()
{
    kill();
}

QString HostRun::libraryRoot() const
{
    return m_home + QStringLiteral("/Pictures/Kolvane Library.photoslibrary");
}

QHash<QString, QString> HostRun::environment(const QString &platform) const
{
    return {
        {QStringLiteral("HOME"), m_home},
        {QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config")},
        {QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data")},
        {QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache")},
        {QStringLiteral("XDG_STATE_HOME"), m_home + QStringLiteral("/state")},
        {QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime")},
        {QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp")},
        {QStringLiteral("QT_QPA_PLATFORM"), platform},
    };
}

void HostRun::start(const QStringList &arguments, const QString &platform, const QString &program,
                    const QString &workingDirectory, const QHash<QString, QString> &extra)
{
    m_error.clear();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QHash<QString, QString> own = this->environment(platform);
    for (auto it = own.begin(); it != own.end(); ++it)
        environment.insert(it.key(), it.value());
    // Laid over the run's own values, so the caller's value wins; the bus address and
    // XDG_CONFIG_DIRS are settled afterwards and can't be changed this way.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QLatin1String(noSessionBus));
    environment.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(workingDirectory.isEmpty() ? m_home : workingDirectory);
    m_process.start(program.isEmpty() ? QStringLiteral(KOLVANE_PHOTOS_HOST) : program, arguments);
    m_process.waitForStarted(10000);
}

std::optional<int> HostRun::finish(int milliseconds)
{
    // waitForFinished() also returns false for a process that has already ended, so the state is
    // checked first. A timeout gives no value and leaves the process running.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(milliseconds))
        return std::nullopt;
    m_error += m_process.readAllStandardError();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

void HostRun::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString HostRun::standardError()
{
    // Reading drains QProcess's buffer, so the bytes are added to m_error and each call returns
    // everything since start().
    m_error += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_error);
}

bool HostRun::waitForError(const QString &text, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        if (standardError().contains(text))
            return true;
        // Text may arrive between the check above and the process's end, so the output is read
        // once more before giving up.
        if (m_process.state() == QProcess::NotRunning)
            return standardError().contains(text);
        // This waits on the current read channel, standard output by default, so error text may
        // not end it early; the 100 ms limit makes the loop look again.
        m_process.waitForReadyRead(100);
    }
    return false;
}

bool HostRun::maps(const QString &path) const
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid()));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLocal8Bit(maps.readAll()).contains(path);
}

QStringList HostRun::windowsOf(qint64 pid, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    QStringList found;
    // Returns at the first non-empty answer, so windows opened later may be absent; the list is
    // empty after a timeout.
    while (timer.elapsed() < milliseconds) {
        found = XdoTool::visibleWindows(pid);
        if (!found.isEmpty())
            return found;
        waitFor(100);
    }
    return found;
}

QString HostRun::windowName(const QString &window)
{
    return XdoTool::windowName(window);
}

QRect HostRun::windowGeometry(const QString &window)
{
    return XdoTool::windowGeometry(window);
}

void HostRun::xdotool(const QStringList &arguments)
{
    XdoTool::run(arguments);
}

void HostRun::drag(const QList<QPoint> &points)
{
    if (points.isEmpty())
        return;
    const auto move = [](QPoint p) {
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        waitFor(30);
    };
    move(points.first());
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    waitFor(30);
    // The first point was reached before the press. Three points give one move, the press, two
    // moves and the release; a single point is pressed and released in place.
    for (const QPoint p : points.mid(1))
        move(p);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    waitFor(100);
}

void HostRun::clickAt(QPoint point)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    waitFor(100);
}

QHash<QString, QByteArray> librarySnapshot(const QString &root)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The prefix also covers SQLite's side files, such as library.sqlite-wal. Paths are
        // relative to the root, so a file of that name in a subfolder is still included.
        if (relative.startsWith(QStringLiteral("library.sqlite")) || relative == QStringLiteral("library.lock"))
            continue;
        QFile file(path);
        // An unreadable file keeps its entry, so it doesn't look like a deleted one when snapshots
        // are compared.
        files.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}
