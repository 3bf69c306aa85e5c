/*
 * Turns environment variables into cleaned, absolute folder paths, with fixed fallbacks when a
 * variable gives nothing usable. Single folders go through home and colon-separated ones through
 * pathList, and the applications folders are built from both on each call. Order is kept
 * throughout, because look-ups treat earlier folders as stronger.
 */
#include "platform/desktop/XdgFolders.h"

#include <QDir>

namespace {

QString variable(const char *name)
{
    return qEnvironmentVariable(name);
}

QStringList pathList(const char *name, const QStringList &fallback)
{
    QStringList out;
    // Relative entries are invalid in these lists and are skipped.
    for (const QString &entry : variable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry))
            out.append(QDir::cleanPath(entry));
    // The fallback also applies when every entry was relative: "share:/opt/share/" gives just
    // "/opt/share", but "share" alone gives the fallback.
    return out.isEmpty() ? fallback : out;
}

QString home(const char *name, const QString &fallback)
{
    const QString value = variable(name);
    // A relative value counts as unset, since its meaning would depend on the working directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

} // namespace

namespace XdgFolders {

QString dataHome()
{
    return home("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString configHome()
{
    return home("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QStringList dataDirs()
{
    return pathList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList configDirs()
{
    return pathList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

QStringList systemApplicationsFolders()
{
    QStringList out;
    for (const QString &dir : dataDirs())
        out.append(dir + QStringLiteral("/applications"));
    return out;
}

QStringList applicationsFolders()
{
    return QStringList{dataHome() + QStringLiteral("/applications")} + systemApplicationsFolders();
}

QStringList currentDesktops()
{
    QStringList out;
    for (const QString &name : variable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out.append(name.toLower());
    return out;
}

} // namespace XdgFolders
