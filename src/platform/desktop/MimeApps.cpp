/*
 * Answers which applications open a MIME type by walking list files from highest to lowest
 * precedence, reading each afresh with nothing kept between calls. A desktop ID counts only once
 * findDesktopEntry finds its file, so IDs of uninstalled applications drop out. applications
 * merges lists and caches, earlier finds keeping their place, while systemDefault stops at the
 * first usable default and reads none of the user's own lists.
 */
#include "platform/desktop/MimeApps.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/XdgFolders.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

const QString defaultsGroup = QStringLiteral("Default Applications");
const QString addedGroup = QStringLiteral("Added Associations");
const QString removedGroup = QStringLiteral("Removed Associations");

DesktopEntry readFile(const QString &path)
{
    // A file that cannot be opened counts as an entry without groups, so callers walk candidate
    // paths without testing for them first.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DesktopEntry::parse(file.readAll());
}

// "[<desktop>-]mimeapps.list" of one folder, desktop-specific first.
QStringList listsIn(const QString &folder)
{
    QStringList out;
    for (const QString &desktop : XdgFolders::currentDesktops())
        out.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
    out.append(folder + QStringLiteral("/mimeapps.list"));
    return out;
}

QStringList systemListFiles()
{
    QStringList out;
    for (const QString &dir : XdgFolders::configDirs())
        out += listsIn(dir);
    for (const QString &dir : XdgFolders::systemApplicationsFolders())
        out += listsIn(dir);
    return out;
}

// The entries of one applications folder that name `mime`: its cache, else the entries themselves.
QStringList cachedIn(const QString &folder, const QString &mime)
{
    const QString cache = folder + QStringLiteral("/mimeinfo.cache");
    // An existing cache is taken at its word even when it lacks the type; the entries are scanned
    // only where there is no cache.
    if (QFileInfo::exists(cache))
        return readFile(cache).list(QStringLiteral("MIME Cache"), mime);
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const DesktopEntry entry = readFile(path);
        // The path below the folder becomes the ID, the + 1 dropping the slash:
        // "/usr/share/applications/kde/x.desktop" gives "kde-x.desktop".
        if (entry.list(QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).contains(mime))
            out.append(QString(path.mid(folder.size() + 1)).replace(QLatin1Char('/'), QLatin1Char('-')));
    }
    return out;
}

} // namespace

namespace MimeApps {

QStringList listFiles()
{
    QStringList out = listsIn(XdgFolders::configHome());
    for (const QString &dir : XdgFolders::configDirs())
        out += listsIn(dir);
    out += listsIn(XdgFolders::dataHome() + QStringLiteral("/applications"));
    for (const QString &dir : XdgFolders::systemApplicationsFolders())
        out += listsIn(dir);
    return out;
}

QStringList applications(const QString &mime)
{
    QStringList out;
    QSet<QString> removed;
    const auto add = [&](const QStringList &ids) {
        for (const QString &id : ids)
            if (!removed.contains(id) && !out.contains(id) && !findDesktopEntry(id).isEmpty())
                out.append(id);
    };
    for (const QString &path : listFiles()) {
        const DesktopEntry list = readFile(path);
        add(list.list(defaultsGroup, mime));
        add(list.list(addedGroup, mime));
        // Removals are recorded after the same file's additions, so they block only later lists
        // and the caches: an ID both added and removed in one file stays, as does one found
        // earlier.
        for (const QString &id : list.list(removedGroup, mime))
            removed.insert(id);
    }
    for (const QString &folder : XdgFolders::applicationsFolders())
        add(cachedIn(folder, mime));
    return out;
}

std::optional<QString> systemDefault(const QString &mime)
{
    QStringList files = systemListFiles();
    // These go behind every mimeapps.list, so they decide only when none of those names an
    // existing entry as default.
    for (const QString &dir : XdgFolders::systemApplicationsFolders())
        files.append(dir + QStringLiteral("/defaults.list"));
    for (const QString &path : files) {
        const DesktopEntry list = readFile(path);
        for (const QString &id : list.list(defaultsGroup, mime))
            if (!findDesktopEntry(id).isEmpty())
                return id;
    }
    return std::nullopt;
}

} // namespace MimeApps
