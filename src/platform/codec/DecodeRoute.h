#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Which helpers a decode waits for: the pictures the user asked for, or the folder browser's
// read-ahead, which must never hold up the former.
enum class DecodeLane { foreground, readAhead };

// Where the codec's public decode functions (decodePicture, probePictureHeader,
// decodeSubsampledJPEG, decodeThumbnail, readPictureMetadata, readXmpPacket) take outside bytes. The program
// installs its pool of sandboxed helper processes at start; with none installed (the helper
// itself, tests of the codec) they decode in the calling process. Implementations are
// thread-safe.
class DecodeRoute {
public:
    virtual ~DecodeRoute() = default;

    virtual Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) = 0;
    virtual std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete) = 0;
    virtual Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options) = 0;
    virtual Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options) = 0;
    virtual std::optional<ImageMetadata> readPictureMetadata(const QByteArray &bytes) = 0;
    virtual std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet) = 0;

    // The same for a file on disk, read where the decode runs. The defaults map the file here
    // and hand its bytes to the functions above; a route to other processes hands over the
    // file itself, so that this process reads none of it.
    virtual std::optional<PictureHeader> probeFileHeader(const QString &path);
    virtual Result<QImage> decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options);

    // The route of this process, or none. Not owned; an installed route must outlive every
    // decode (the program's lives until it exits). Returns the previous one.
    static DecodeRoute *installed();
    static DecodeRoute *install(DecodeRoute *route);
};

// The facts of a file's headers (probePictureHeader of the whole file) and its thumbnail
// (decodeThumbnail), through the installed route. Without one, the file is mapped and decoded in
// this process; none or an error for what is no readable regular file.
std::optional<PictureHeader> probePictureFileHeader(const QString &path);
Result<QImage> decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options = {});

// While one lives, the decodes the current thread starts go to the given lane.
class DecodeLaneScope {
public:
    explicit DecodeLaneScope(DecodeLane lane);
    ~DecodeLaneScope();
    DecodeLaneScope(const DecodeLaneScope &) = delete;
    DecodeLaneScope &operator=(const DecodeLaneScope &) = delete;

    // The lane of the calling thread: foreground unless a scope says otherwise.
    static DecodeLane current();

private:
    DecodeLane m_previous;
};
