#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureDecoder.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// The decoders themselves, run in the calling process. The functions of PictureDecoder.h and
// readPictureMetadata and readXmpPacket send outside bytes to the installed DecodeRoute (the sandboxed helpers)
// and come here only when none is installed. Call these directly only for bytes this program
// made itself in this run, in the decoder helper, and where tests compare the two roads: a
// hostile file decoded here can take the whole process down.
namespace InProcessDecoding {

Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options = {});
std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete);
Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options = {});
Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options = {});
std::optional<ImageMetadata> readPictureMetadata(const QByteArray &fileBytes);
std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet);

} // namespace InProcessDecoding
