#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// File-system checks of the photo library's paths: nothing is followed through a link.

// A folder itself, not a link to one.
bool isRealFolder(const QString &path);
// A regular file itself, not a link to one.
bool isRealFile(const QString &path);
// Removes a folder and everything in it (read-only folders included), never following links.
void removeTree(const QString &path);

// A name that becomes one file in a folder: its last component, without NUL or "/" and never
// "." or "..", cut to 255 bytes of UTF-8 (keeping the extension where it can). Empty when
// nothing usable is left.
QString safePhotoFileName(const QString &name);

// The file's bytes, at most `limit` of them (none for anything but a regular file).
QByteArray readPhotoFile(const QString &path, qint64 limit = qint64(16) << 20);

struct PhotoFolderEntry {
    QString name;
    bool folder = false;  // a folder itself, not a link to one
};

// A folder's entries in the order the file system keeps them, without "." and "..". The kind
// comes with the listing where the file system gives it (else from lstat), so a large folder
// costs no call per entry.
std::vector<PhotoFolderEntry> photoFolderEntries(const QString &path);

struct PhotoFileStamp {
    qint64 size = -1;
    qint64 mtime = -1;  // nanoseconds
};

// Size and time of a regular file itself; -1 for anything else.
PhotoFileStamp photoFileStamp(const QString &path);
