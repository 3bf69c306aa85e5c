#pragma once

#include "platform/Result.h"

#include <QString>

// Where the program keeps its own data.
namespace StandardFolders {

// $XDG_DATA_HOME/Kolvane (~/.local/share/Kolvane): the program's counterpart of Application
// Support, holding Recovery and Stamps.
QString applicationSupport();

// Makes `path` and every missing parent owner-only (0700); folders already there are left as
// they are. False when one cannot be made.
bool makeOwnerOnlyPath(const QString &path);

// The user's own temporary folder, <temp>/kolvane-<uid>, made owner-only where missing. The temp
// folder is shared with every user: a folder already there is taken only when it is a real
// folder (no link), ours and 0700.
Result<QString> temporaryFolder();
// The same folder only when it is already there and passes the same check; never makes it.
Result<QString> existingTemporaryFolder();

} // namespace StandardFolders
