#pragma once

#include "platform/Result.h"
#include "platform/codec/CodecEngine.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataTag.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/TimedImage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The codec engine's own functions, which the table of CodecEngine points at; each does what
// the public function of the same name says (CodecEngine.h lists where). Only the engine's
// files and the module's entry include this.
namespace BuiltInCodec {

// This build's table, installed in every process that links the engine library.
const CodecEngine &engine();

Result<QList<PictureFact>> readPictureFacts(const QByteArray &bytes, const DecodeOptions &options);
QSet<QString> decodedTypes();
QString rawIdentifier(const QByteArray &bytes);

Result<QByteArray> encodePicture(const QList<TimedImage> &images, int loopCount, const QString &typeIdentifier,
                                 const std::optional<ImageMetadata> &metadata, double quality, PngWriting png);
bool canEncodeHEIC();

std::optional<ImageMetadata> metadataFromXmpPacket(const QByteArray &packet);
QByteArray toXmpPacket(const ImageMetadata &metadata);
QStringList topLevelPaths(const ImageMetadata &metadata);
std::vector<MetadataTag> topLevelTags(const ImageMetadata &metadata);
std::optional<MetadataTag> tag(const ImageMetadata &metadata, const QString &path);
bool sameMetadata(const ImageMetadata &one, const ImageMetadata &other);
std::optional<ImageMetadata> setMetadataValue(const QString &text, const QString &path,
                                              const std::optional<ImageMetadata> &metadata);
std::optional<ImageMetadata> removeMetadataTag(const QString &path, const std::optional<ImageMetadata> &metadata);
std::optional<ImageMetadata> stripLocationTags(const std::optional<ImageMetadata> &metadata);
std::optional<ImageMetadata> removeStructuralTags(const ImageMetadata &metadata);
std::optional<ImageMetadata> metadataFromBlocks(const QByteArray &exifBlock, const QByteArray &xmpPacket,
                                                const QByteArray &iptcBlock);
QString exifLensModel(const QByteArray &fileBytes);
Result<QByteArray> embedMetadata(const QByteArray &fileBytes, const QString &typeIdentifier,
                                 const ImageMetadata &metadata);
std::optional<ImageMetadata> metadataForWriting(const std::optional<ImageMetadata> &metadata);
Result<QByteArray> exifBlockForWriting(const ImageMetadata &metadata);

} // namespace BuiltInCodec
