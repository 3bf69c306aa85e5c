#include "viewer/photos/PhotoEditingLauncher.h"

#include "documents/Prompter.h"

#include <QCoreApplication>
#include <QProcess>

namespace PhotoEditingLauncher {

namespace {
QString s_programForTests;
} // namespace

void setHostProgramForTests(const QString &program)
{
    s_programForTests = program;
}

QString hostProgram()
{
    if (!s_programForTests.isEmpty())
        return s_programForTests;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kolvane-photos-host");
}

std::optional<qint64> edit(const PhotoRef &photo, QWidget *window)
{
    // The id travels as one argument after "--": whatever it holds, the host reads it as an id
    // and looks it up in the library; no shell sees it.
    qint64 pid = 0;
    if (QProcess::startDetached(hostProgram(), {QStringLiteral("--"), photo.asset}, QString(), &pid))
        return pid;
    Alert alert;
    alert.message = QCoreApplication::translate("PhotoEditingLauncher", "Kolvane Photos could not be started.");
    alert.buttons = {QCoreApplication::translate("PhotoEditingLauncher", "OK")};
    alert.window = window;
    Prompter::shared().run(alert);
    return std::nullopt;
}

} // namespace PhotoEditingLauncher
