#pragma once

#include <QString>

// Where the program keeps its own data.
namespace StandardFolders {

// $XDG_DATA_HOME/Kolvane (~/.local/share/Kolvane): the program's counterpart of Application
// Support, holding Recovery and Stamps.
QString applicationSupport();

// Makes `path` and every missing parent owner-only (0700); folders already there are left as
// they are. False when one cannot be made.
bool makeOwnerOnlyPath(const QString &path);

} // namespace StandardFolders
