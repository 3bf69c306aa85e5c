#pragma once

#include <QString>

// Asks the kernel to start reading a file into the page cache now, without waiting for it, so
// that a read of it later (in this process or another) finds its bytes there instead of waiting
// for the disk. Files that are no regular files, or cannot be opened, are left alone.
namespace ReadAhead {

void file(const QString &path);

} // namespace ReadAhead
