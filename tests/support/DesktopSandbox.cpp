/*
 * Points this process's environment at a fresh temporary folder tree and restores the earlier
 * values on destruction. The environment belongs to the whole process, so sandboxes that overlap
 * must be destroyed in reverse order of creation. The file helpers are static and work on any
 * path.
 */
#include "support/DesktopSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

// Each variable the constructor sets or unsets must be listed here, or its change outlives the
// sandbox.
const char *const changed[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                               "TMPDIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP",
                               "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "KDE_FULL_SESSION",
                               "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                               "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "XDG_SESSION_DESKTOP",
                               "WAYLAND_DISPLAY"};

} // namespace

// The folder's place is taken from QDir::tempPath() before TMPDIR is changed, so it lies in the
// temporary folder that was in force until then.
DesktopSandbox::DesktopSandbox()
    : m_dir(QDir::tempPath() + QStringLiteral("/kolvane-desktop-XXXXXX"))
{
    // Saved before anything is changed. nullopt marks a variable that was not set, so the
    // destructor can tell it from one set to an empty value.
    for (const char *name : changed)
        m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                             : std::nullopt);
    for (const QString &sub : {QStringLiteral("home"), QStringLiteral("data/applications"),
                               QStringLiteral("config"), QStringLiteral("cache"), QStringLiteral("tmp"),
                               QStringLiteral("system/applications"), QStringLiteral("system-config")})
        QDir(root()).mkpath(sub);
    // Needs the system folder, which mkpath has just made as the parent of system/applications.
    QFile::link(QStringLiteral("/usr/share/mime"), systemData() + QStringLiteral("/mime"));
    const auto set = [](const char *name, const QString &value) { qputenv(name, QFile::encodeName(value)); };
    set("HOME", home());
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CACHE_HOME", root() + QStringLiteral("/cache"));
    set("TMPDIR", root() + QStringLiteral("/tmp"));
    set("XDG_DATA_DIRS", systemData());
    set("XDG_CONFIG_DIRS", systemConfig());
    set("XDG_CURRENT_DESKTOP", QStringLiteral("X-Generic"));
    for (const char *name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION",
                             "XDG_SESSION_DESKTOP", "WAYLAND_DISPLAY"})
        qunsetenv(name);
}

DesktopSandbox::~DesktopSandbox()
{
    // Runs before m_dir is destroyed, so the variables no longer point into the folders when these
    // are deleted.
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

// `id` is the file name as it stands, suffix included. Two MIME types give
// "MimeType=image/png;image/jpeg;". Both texts are filled in by one arg() call, so a "%2" inside
// the name is left alone, and %F is no place marker.
QString DesktopSandbox::addApp(const QString &folder, const QString &id, const QString &name,
                               const QStringList &mimeTypes)
{
    const QString path = folder + QLatin1Char('/') + id;
    write(path, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true %F\nMimeType=%2;\n")
                    .arg(name, mimeTypes.join(QLatin1Char(';')))
                    .toUtf8());
    return path;
}

// Replaces an existing file. A file that cannot be opened is passed over without a report.
void DesktopSandbox::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// An unreadable file and an empty one both give an empty array.
QByteArray DesktopSandbox::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
