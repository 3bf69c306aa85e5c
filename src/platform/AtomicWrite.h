#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces the file at `path` with `bytes` all at once (QSaveFile): a failure leaves the old file
// as it was. A symbolic link is written through, so it stays a link to the new content, and an
// existing file keeps its permission bits.
//
// The write is unbuffered and its count checked: a buffered QSaveFile whose final flush falls
// short (a file-size limit, a full quota) still commits, leaving a cut-off file behind.
Result<void> writeFileAtomically(const QString &path, const QByteArray &bytes);

// Writes `bytes` as a new file, never replacing one: a temporary file in the folder of the first
// path `nextPath` gives is written in full, then moved to that path only while nothing is there
// (renameat2 with RENAME_NOREPLACE, or a hard link where the file system lacks that); a name
// taken in the meantime asks `nextPath` for the next one. A failure at any point removes the
// temporary file, so no cut-off file is ever left under a name. Returns the path written.
Result<QString> writeNewFile(const std::function<QString()> &nextPath, const QByteArray &bytes);
