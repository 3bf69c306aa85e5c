/*
 * Prepares an editor's output and names the file it renders into; the only look at the disk is the
 * check of the pending folder. The editor writes the picture to that path itself, and the type and
 * path set here are what the commit later checks.
 */
#include "platform/photos/PhotoEditing.h"

#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoFiles.h"

Result<PhotoEditingOutput> PhotoEditingOutput::forInput(const PhotoEditingInput &input)
{
    if (input.pendingFolder.isEmpty())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The photo did not come from the photo library."));
    PhotoEditingOutput output;
    output.assetId = input.assetId;
    output.baseVersion = input.baseVersion;
    output.pendingFolder = input.pendingFolder;
    output.defaultRenderedContentType = input.defaultRenderedContentType;
    return output;
}

Result<QString> PhotoEditingOutput::renderedContentPath(const QString &type)
{
    // Both checks come before the fields are set, so a refusal leaves an earlier type and path as
    // they were.
    if (!flatWritableTypes().contains(type))
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The photo library does not keep pictures of that type."));
    if (!isRealFolder(pendingFolder))
        return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's folder is damaged."));
    renderedType = type;
    // Each call makes a new name, so the editor must render to the path from its last call.
    renderedPath = pendingFolder + QLatin1Char('/') + newPhotoUuid() + QLatin1Char('.') + fileExtensionForType(type);
    return renderedPath;
}
