#pragma once

#include "files/PictureFile.h"
#include "platform/Result.h"

#include <QString>

// The program's photo library, as far as opening pictures needs it.
namespace PhotosLibrary {

// Reads one photo (or video) of the library into a picture whose facts include ("Source",
// "Photos library"). The photo library is not part of the program yet: fails with
// `unsupported`.
Result<PictureFile> loadPicture(const QString &asset, const QString &album);

} // namespace PhotosLibrary
