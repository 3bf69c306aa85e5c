/*
 * Forwards three jobs on raw bytes, reading metadata blocks, finding the lens model and embedding
 * metadata, to the codec engine, passing arguments and results on unchanged.
 */
#include "platform/codec/MetadataFileIO.h"

#include "platform/codec/CodecEngine.h"

std::optional<ImageMetadata> metadataFromBlocks(const QByteArray &exifBlock, const QByteArray &xmpPacket,
                                                const QByteArray &iptcBlock)
{
    return CodecEngine::get().metadataFromBlocks(exifBlock, xmpPacket, iptcBlock);
}

QString exifLensModel(const QByteArray &fileBytes)
{
    return CodecEngine::get().exifLensModel(fileBytes);
}

Result<QByteArray> embedMetadata(const QByteArray &fileBytes, const QString &typeIdentifier,
                                 const ImageMetadata &metadata)
{
    return CodecEngine::get().embedMetadata(fileBytes, typeIdentifier, metadata);
}
