/*
 * Passes each call through CodecEngine's table to the engine's function of the same name, adding
 * nothing itself.
 */
#include "platform/codec/WrittenMetadata.h"

#include "platform/codec/CodecEngine.h"

std::optional<ImageMetadata> metadataForWriting(const std::optional<ImageMetadata> &metadata)
{
    return CodecEngine::get().metadataForWriting(metadata);
}

Result<QByteArray> exifBlockForWriting(const ImageMetadata &metadata)
{
    return CodecEngine::get().exifBlockForWriting(metadata);
}
