#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

class QFile;

// Reading a file the user chose, whole, with the failures in the words the program shows.
namespace FileRead {

// Why `path` could not be read: no such file, no permission, or neither.
Error readError(const QFile &file, const QString &path);

// The file's bytes, but never more than maxBytes: a larger file fails with
// PictureBudget::fileTooLarge before anything is read, one that grows while it is read once it
// passes the bound. Reads in pieces, so a pipe or a file whose stated size is wrong works too.
Result<QByteArray> readWhole(const QString &path, qint64 maxBytes);

// The most a picture file may hold to be read whole beside what it decodes to.
qint64 maxPictureFileBytes();

} // namespace FileRead
