#pragma once

// Shared pieces of the per-format decoders behind decodePicture. Not for use outside the codec.

#include "platform/Result.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/TimedImage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace Decoding {

struct Limits {
    qint64 maxPixels = 0;        // one image, canvas or frame
    qint64 maxTotalBytes = 0;    // all frames of an animation together
};

// Facts of image 0 as the file states them.
struct Properties {
    std::optional<int> width;            // stored (unrotated) pixels
    std::optional<int> height;
    std::optional<double> dpiWidth;
    std::optional<QString> profileName;
    std::optional<int> depth;            // bits per channel
};

// What one format decoder returns: frames already upright, premultiplied RGBA8888 and full
// canvas size; delays as the file states them (possibly none or not above 0).
struct Frame {
    QImage image;
    std::optional<double> delay;
};

struct Source {
    int imageCount = 1;
    QList<Frame> frames;                 // at least one
    std::optional<qint64> loopCount;     // only when the file stores one
    std::optional<Properties> properties;
    // Image 0 broke off after some of its rows: frames holds it alone, the missing part
    // transparent (grey in a baseline JPEG, as libjpeg fills it).
    bool incomplete = false;
};

struct Request {
    Limits limits;
    bool allFrames = true;   // animated formats: read every image (false: the first only)
    int scale = 1;           // JPEG only: 1, 2, 4 or 8
    bool rawHalfSize = false; // camera raws only: demosaic at half the sensor's size
    // JPEG only: a large single-scan picture may be decoded in bands side by side, into the
    // same pixels as in one piece (false: always in one piece).
    bool bands = true;
    // JPEG only, with `scale` above 1: the reduced picture is one the user waits for alone (a
    // quick copy), so it is cut into bands by the stored picture's size, as reading every
    // stored row's entropy-coded data is most of what a reduced decode costs. False: by the
    // reduced picture's size, as a full decode is.
    bool reducedInBands = false;
};

// Width × height checked in 64-bit arithmetic against the cap; false for empty sizes too.
inline bool fitsCap(qint64 width, qint64 height, const Limits &limits)
{
    if (width <= 0 || height <= 0 || width > (1 << 30) || height > (1 << 30))
        return false;
    return width * height <= limits.maxPixels;
}

inline std::unexpected<Error> corrupt() { return fail(ErrorCode::fileReadCorrupt); }

// A premultiplied frame from straight RGBA8888 pixels (converted in place when possible).
inline QImage premultiplied(QImage straight)
{
    if (straight.format() == QImage::Format_RGBA8888_Premultiplied)
        return straight;
    straight.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return straight;
}

// A zero-filled image of a checked size; a null image when the allocation fails.
QImage allocate(int width, int height, QImage::Format format);

// An uninitialised image for a decoder to fill. From the installed DecodeAllocator when there
// is one (the decoder helper's answer memory); otherwise large ones are backed by transparent
// huge pages where the system offers them: the page faults of a fresh 100 MB buffer otherwise
// cost a third as much as decoding a JPEG into it. The image may not own its memory: a
// decoder writes it through bits() while it holds the only reference. `writtenFrom` is where
// the decoder's writes begin, as DecodeAllocator::Function takes it.
QImage allocateForDecoding(int width, int height, QImage::Format format, std::size_t writtenFrom = 0);

// zlib inflate with an output cap; none when the stream is bad or too large.
std::optional<QByteArray> inflate(const char *data, qsizetype size, qsizetype maxOutput);

Result<Source> decodeJpeg(const QByteArray &bytes, const Request &request);
Result<Source> decodePng(const QByteArray &bytes, const Request &request);
Result<Source> decodeGif(const QByteArray &bytes, const Request &request);
Result<Source> decodeTiff(const QByteArray &bytes, const Request &request);
Result<Source> decodeWebp(const QByteArray &bytes, const Request &request);
Result<Source> decodeHeif(const QByteArray &bytes, const Request &request);
Result<Source> decodeRaw(const QByteArray &bytes, const Request &request);
Result<Source> decodeWithQt(const QByteArray &bytes, const char *format, const Request &request);

// The header probes behind probePictureHeader, one per decoder: headers only, no pixels.
std::optional<PictureHeader> probeJpeg(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probePng(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probeGif(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probeTiff(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probeWebp(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probeHeif(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probeRaw(const QByteArray &bytes, bool complete);
std::optional<PictureHeader> probeWithQt(const QByteArray &bytes, const char *format, bool complete);

// A header's size as stated: none for 0 (or a negative value from a signed field).
inline std::optional<qint64> statedDimension(qint64 value)
{
    if (value <= 0)
        return std::nullopt;
    return value;
}

// The Info facts of a picture of `type`: its format, the file size of `byteCount`, and what its
// properties and frame count state. Pure.
QList<PictureFact> pictureFacts(const QString &type, qint64 byteCount, int frameCount,
                                const std::optional<Properties> &properties);

} // namespace Decoding
