#pragma once

#include <QString>

namespace ModuleMaps {

// Whether a file whose name starts with `name` is mapped into this process (a library's file is
// named by its full version: libQt6Multimedia.so.6.4.2).
bool mapped(const QString &name);

} // namespace ModuleMaps
