/*
 * Runs the built program as a child process in a private home and acts on it from outside, as a
 * user at the screen would. The constructor prepares folders and environment, then starts the
 * process; windows() polls the X server for that process id, and the ids it returns go to the
 * static helpers for names, geometry and focus. Those helpers drive external tools and hold no
 * state, so keys and clicks reach whatever the X server has focused or under the pointer, not
 * necessarily this program.
 */
#include "ProgramRun.h"

#include "support/NoSessionBus.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/XdoTool.h"

#include "documents/OpenProgress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QUuid>

namespace {

// Gives the tool's trimmed output, or an empty string when it could not start, crashed or ran over
// 15 seconds. A non-zero exit code alone does not discard the output.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

} // namespace

ProgramRun::ProgramRun(const QStringList &arguments, const QString &workingDirectory, const QString &platform, const QString &home,
                       const QProcessEnvironment &extra)
{
    // A home passed in is used as it is, so settings written there beforehand survive and two runs
    // can share one; otherwise the UUID keeps runs apart.
    m_home = home.isEmpty() ? TestImages::freshFolder(QStringLiteral("program-") + QUuid::createUuid().toString(QUuid::Id128)) : home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList folders{QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("cache"),
                              QStringLiteral("state"), QStringLiteral("runtime"), QStringLiteral("tmp")};
    for (const QString &folder : folders)
        QDir().mkpath(m_home + QLatin1Char('/') + folder);
    // The XDG rules require the runtime folder to be accessible to its owner only (mode 0700).
    QFile::setPermissions(m_home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QLatin1String(noSessionBus));
    // Comes last so that a test's own values win, for example a real session bus address over the
    // one set above.
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(workingDirectory.isEmpty() ? m_home : workingDirectory);
    m_process.start(QStringLiteral(KOLVANE_BINARY), arguments);
    m_process.waitForStarted(10000);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

std::optional<int> ProgramRun::finish(int milliseconds)
{
    // waitForFinished() returns false for a process that has already ended, so the state is
    // checked first; otherwise an early exit would look like a time-out.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(milliseconds))
        return std::nullopt;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

QStringList ProgramRun::windows(int milliseconds)
{
    QStringList found;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && m_process.state() == QProcess::Running) {
        // An open's progress may show for a moment before the picture's window, when the
        // machine is busy: it is not one of the windows the program is about.
        found = XdoTool::visibleWindows(m_process.processId());
        // Filtered before the emptiness check, so a progress window on its own keeps the loop
        // waiting.
        found.removeIf([](const QString &window) { return XdoTool::windowName(window) == OpenProgress::windowTitle(); });
        if (!found.isEmpty())
            return found;
        waitFor(100);
    }
    // Reached only with an empty list, after the time-out or once the process is no longer
    // running.
    return found;
}

QString ProgramRun::windowName(const QString &window)
{
    return XdoTool::windowName(window);
}

QRect ProgramRun::windowGeometry(const QString &window)
{
    return XdoTool::windowGeometry(window);
}

void ProgramRun::pressKeys(const QString &keys)
{
    XdoTool::run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void ProgramRun::focus(const QString &window)
{
    // With --sync, xdotool returns only once the window has the focus, so keys pressed next go to
    // it.
    XdoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

void ProgramRun::pointerTo(QPoint global, int button)
{
    // xdotool chains commands in one call: (300, 200) with button 3 becomes "mousemove 300 200
    // click 3".
    QStringList arguments{QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
    if (button)
        arguments << QStringLiteral("click") << QString::number(button);
    XdoTool::run(arguments);
}

QImage ProgramRun::grabRoot()
{
    const QString file = TestImages::freshFolder(QStringLiteral("root-grab")) + QStringLiteral("/root.png");
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    // If the grab failed, the image is null with zero width and height, so callers that scan its
    // pixels in a loop find nothing and can try again.
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}
