#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The MIME applications look-up of the freedesktop rules: the "[<desktop>-]mimeapps.list" files
// of the config and applications folders in order, with their Default Applications, Added and
// Removed Associations, then the system's defaults.list, and each applications folder's
// mimeinfo.cache (the entries' MimeType lists where a folder has no cache). Only entries that
// exist count. MIME names are compared as given: callers pass canonical names.
namespace MimeApps {

// Every list file, in precedence order (the user's first).
QStringList listFiles();
// The desktop IDs of the applications that open `mime`, in the desktop's order: the lists'
// defaults and added associations, then the caches; removed associations left out.
QStringList applications(const QString &mime);
// The default the system-wide lists give `mime` (the config folders' lists, then the
// applications folders', desktop-specific first, then defaults.list), never the user's own.
std::optional<QString> systemDefault(const QString &mime);

} // namespace MimeApps
