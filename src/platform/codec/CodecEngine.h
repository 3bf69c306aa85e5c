#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataTag.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PngWriting.h"
#include "platform/codec/TimedImage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The codec's work that needs the picture libraries (libjpeg, libpng, giflib, libtiff, libwebp,
// libheif and its codecs, LibRaw, Little CMS, libimagequant, Exiv2): one table of functions,
// behind the public functions of this folder, which call through it.
//
// A process that links the engine library (the decoder helpers, the codec's tests) has it
// built in, installed before main. The program does not link it, so that a start maps none of
// those libraries: the first call loads the codec module (kolvane-codecs.so in
// ../lib/kolvane/plugins/ from the program's folder), which holds the engine with its own copy
// of the codec. Later calls cost an atomic load and an indirect call.
//
// When the module can't be loaded (no file, a library it needs is missing, a module of another
// build), the loader's reason is logged once and every function of the table answers as a
// failure: those returning a Result fail with that reason, the others give their empty answer
// (no metadata, no tag, not a raw, no HEIC encoder). Metadata values exist only where the
// engine made them, so what they hold is never dropped this way.
struct CodecEngine {
    // Changed with the table: a module of another build is refused instead of called.
    static constexpr int currentVersion = 1;
    int version = currentVersion;
    int size = int(sizeof(CodecEngine));

    // Decoding in this process (InProcessDecoding.h).
    Result<DecodedPicture> (*decodePicture)(const QByteArray &bytes, const DecodeOptions &options);
    std::optional<PictureHeader> (*probePictureHeader)(const QByteArray &bytes, bool complete);
    Result<QImage> (*decodeSubsampledJPEG)(const QByteArray &bytes, int factor, const DecodeOptions &options);
    Result<QImage> (*decodeThumbnail)(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options);
    std::optional<ImageMetadata> (*readPictureMetadata)(const QByteArray &fileBytes);
    std::optional<ImageMetadata> (*readXmpPacket)(const QByteArray &packet);
    Result<QList<PictureFact>> (*readPictureFacts)(const QByteArray &bytes, const DecodeOptions &options);
    // The types the decoders' dispatch holds (readablePictureTypes names them without loading).
    QSet<QString> (*decodedTypes)();
    // A TIFF-structured file's camera raw type; empty when LibRaw takes it for no raw.
    QString (*rawIdentifier)(const QByteArray &bytes);

    // Encoding (PictureEncoder.h).
    Result<QByteArray> (*encodePicture)(const QList<TimedImage> &images, int loopCount, const QString &typeIdentifier,
                                        const std::optional<ImageMetadata> &metadata, double quality,
                                        PngWriting png);
    bool (*canEncodeHEIC)();

    // Metadata (ImageMetadata.h, MetadataOps.h, MetadataFileIO.h, WrittenMetadata.h).
    std::optional<ImageMetadata> (*metadataFromXmpPacket)(const QByteArray &packet);
    QByteArray (*toXmpPacket)(const ImageMetadata &metadata);
    QStringList (*topLevelPaths)(const ImageMetadata &metadata);
    std::vector<MetadataTag> (*topLevelTags)(const ImageMetadata &metadata);
    std::optional<MetadataTag> (*tag)(const ImageMetadata &metadata, const QString &path);
    bool (*sameMetadata)(const ImageMetadata &one, const ImageMetadata &other);
    std::optional<ImageMetadata> (*setMetadataValue)(const QString &text, const QString &path,
                                                     const std::optional<ImageMetadata> &metadata);
    std::optional<ImageMetadata> (*removeMetadataTag)(const QString &path, const std::optional<ImageMetadata> &metadata);
    std::optional<ImageMetadata> (*stripLocationTags)(const std::optional<ImageMetadata> &metadata);
    std::optional<ImageMetadata> (*removeStructuralTags)(const ImageMetadata &metadata);
    std::optional<ImageMetadata> (*metadataFromBlocks)(const QByteArray &exifBlock, const QByteArray &xmpPacket,
                                                       const QByteArray &iptcBlock);
    QString (*exifLensModel)(const QByteArray &fileBytes);
    Result<QByteArray> (*embedMetadata)(const QByteArray &fileBytes, const QString &typeIdentifier,
                                        const ImageMetadata &metadata);
    std::optional<ImageMetadata> (*metadataForWriting)(const std::optional<ImageMetadata> &metadata);
    Result<QByteArray> (*exifBlockForWriting)(const ImageMetadata &metadata);

    // The engine of this process: the built-in one, else the module's (loaded on the first
    // call), else the failing stand-in. Any thread.
    static const CodecEngine &get();
    // Why the module could not be loaded; empty while nothing failed. Loads it when nothing has
    // been tried yet.
    static QString loadFailure();

    // The engine library's own: called before main in every process that links it.
    static void installBuiltIn(const CodecEngine *engine);

    // The module's file: kolvane-codecs.so in ../lib/kolvane/plugins/ from the program's folder.
    static QString modulePath();
    // Tests only: load the module from this file (before the first call; empty: the default).
    static void setModulePathForTests(const QString &path);
    // The name of the function the module exports: takes nothing, returns its CodecEngine.
    static constexpr const char *moduleEntry = "kolvaneCodecEngine";
};
