#include "files/PhotosLibrary.h"

namespace PhotosLibrary {

Result<PictureFile> loadPicture(const QString &, const QString &)
{
    return fail(ErrorCode::unsupported, QStringLiteral("The photo library is not available in this version of Kolvane."));
}

std::optional<QString> videoFile(const QString &)
{
    return std::nullopt;
}

} // namespace PhotosLibrary
