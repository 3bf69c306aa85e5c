#pragma once

#include "files/PictureFile.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

// The program's photo library, as far as opening pictures needs it.
namespace PhotosLibrary {

// Reads one photo (or video) of the library into a picture whose facts include ("Source",
// "Photos library"). The photo library is not part of the program yet: fails with
// `unsupported`.
Result<PictureFile> loadPicture(const QString &asset, const QString &album);

// The file of a video asset of the library, for its player; none while the library is not part
// of the program.
std::optional<QString> videoFile(const QString &asset);

} // namespace PhotosLibrary
