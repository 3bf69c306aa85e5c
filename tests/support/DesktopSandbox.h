#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A fresh desktop for one test: new HOME, XDG and TMPDIR folders, and a "system" of its own as
// XDG_DATA_DIRS and XDG_CONFIG_DIRS (the machine's MIME database linked in, none of its apps),
// on a generic desktop with no display and no session bus, so that xdg-mime and GLib read only
// these folders. The variables are set in this process, so children inherit them, and put
// back when the sandbox goes.
class DesktopSandbox {
public:
    DesktopSandbox();
    ~DesktopSandbox();
    DesktopSandbox(const DesktopSandbox &) = delete;
    DesktopSandbox &operator=(const DesktopSandbox &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString systemData() const { return root() + QStringLiteral("/system"); }
    QString systemConfig() const { return root() + QStringLiteral("/system-config"); }
    QString userApplications() const { return dataHome() + QStringLiteral("/applications"); }
    QString systemApplications() const { return systemData() + QStringLiteral("/applications"); }

    // Writes an application entry running /bin/true (xdg-mime skips entries whose program it
    // cannot find) into `folder`; its path.
    static QString addApp(const QString &folder, const QString &id, const QString &name,
                          const QStringList &mimeTypes);
    // Writes a file, making its folder.
    static void write(const QString &path, const QByteArray &bytes);
    static QByteArray read(const QString &path);

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};
