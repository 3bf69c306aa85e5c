#pragma once

#include <QString>

namespace PhotosLibrary {

// Main thread. Brings forward the document that shows the photo (reached through any album),
// else reads it on a worker and opens it as a new document whose window starts in viewer mode.
// A failure is presented and opens nothing.
void open(const QString &assetId, const QString &albumId);

} // namespace PhotosLibrary
