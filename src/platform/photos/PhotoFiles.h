#pragma once

#include <QString>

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
