#include "platform/photos/PhotoEditing.h"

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
