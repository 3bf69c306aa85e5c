#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` all at once (QSaveFile): a failure leaves the old file
// as it was. A symbolic link is written through, so it stays a link to the new content, and an
// existing file keeps its permission bits.
//
// The write is unbuffered and its count checked: a buffered QSaveFile whose final flush falls
// short (a file-size limit, a full quota) still commits, leaving a cut-off file behind.
Result<void> writeFileAtomically(const QString &path, const QByteArray &bytes);
