#include "ProgramRun.h"

#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QUuid>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

} // namespace

ProgramRun::ProgramRun(const QStringList &arguments, const QString &workingDirectory, const QString &platform, const QString &home)
{
    m_home = home.isEmpty() ? TestImages::freshFolder(QStringLiteral("program-") + QUuid::createUuid().toString(QUuid::Id128)) : home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList folders{QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("cache"),
                              QStringLiteral("state"), QStringLiteral("runtime"), QStringLiteral("tmp")};
    for (const QString &folder : folders)
        QDir().mkpath(m_home + QLatin1Char('/') + folder);
    QFile::setPermissions(m_home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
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
        const QString listed = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--pid"), QString::number(m_process.processId())});
        found = listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!found.isEmpty())
            return found;
        waitFor(100);
    }
    return found;
}

QString ProgramRun::windowName(const QString &window)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
}

QRect ProgramRun::windowGeometry(const QString &window)
{
    // "X=…\nY=…\nWIDTH=…\nHEIGHT=…" from --shell.
    const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QHash<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n')))
        if (const qsizetype at = line.indexOf(QLatin1Char('=')); at > 0)
            values.insert(line.left(at), line.mid(at + 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

void ProgramRun::pressKeys(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void ProgramRun::focus(const QString &window)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

void ProgramRun::pointerTo(QPoint global, int button)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
    if (button)
        arguments << QStringLiteral("click") << QString::number(button);
    run(QStringLiteral("xdotool"), arguments);
}

QImage ProgramRun::grabRoot()
{
    const QString file = TestImages::freshFolder(QStringLiteral("root-grab")) + QStringLiteral("/root.png");
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}
