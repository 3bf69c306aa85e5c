/*
 * Turns encoded bytes into pictures, thumbnails, facts or a bare header. The type is identified
 * from the bytes themselves and looked up in one table that pairs a decoder with a header probe.
 * An entry point fills a Request with limits and whether it wants more than the first frame; the
 * decoder answers with a Source, from which the entry point takes frames or properties. The table
 * is the state they share: built on first use, then only read.
 */
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/ByteCountFormat.h"
#include "platform/Rounding.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureType.h"

#include <QHash>

#include <cmath>

namespace {

using namespace Decoding;

// Several images in one of these types count as frames of an animation; in another, such as TIFF,
// they count as pages, of which decodePicture keeps the first.
bool isAnimatableType(const QString &type)
{
    return type == PictureType::gif() || type == PictureType::png() || type == PictureType::webp();
}

// One decoder of ours and its header probe, for one type identifier.
struct Reader {
    Result<Source> (*decode)(const QByteArray &, const Request &);
    std::optional<PictureHeader> (*probe)(const QByteArray &, bool complete);
};

// Every type decodePicture reads, with its reader. readablePictureTypes names the same types
// without loading the engine; decodedTypes lets a test hold the two together.
const QHash<QString, Reader> &readers()
{
    // Never destroyed: a decode on a worker may still be running while the program exits.
    static const QHash<QString, Reader> &table = *[] {
        // The language runs a local static's initialiser once even when several threads arrive
        // together, so workers may race to the first call. Nothing inserts afterwards, which lets
        // lookups go without a lock.
        auto *made = new QHash<QString, Reader>;
        QHash<QString, Reader> &t = *made;
        t.insert(PictureType::jpeg(), {decodeJpeg, probeJpeg});
        t.insert(PictureType::png(), {decodePng, probePng});
        t.insert(PictureType::gif(), {decodeGif, probeGif});
        t.insert(PictureType::tiff(), {decodeTiff, probeTiff});
        t.insert(PictureType::webp(), {decodeWebp, probeWebp});
        for (const QString &type : {PictureType::heic(), PictureType::heif(), PictureType::avif()})
            t.insert(type, {decodeHeif, probeHeif});
        // These lambdas capture nothing and so convert to the plain function pointers Reader
        // holds.
        t.insert(PictureType::bmp(), {[](const QByteArray &bytes, const Request &request) { return decodeWithQt(bytes, "bmp", request); },
                                      [](const QByteArray &bytes, bool complete) { return probeWithQt(bytes, "bmp", complete); }});
        t.insert(PictureType::ico(), {[](const QByteArray &bytes, const Request &request) { return decodeWithQt(bytes, "ico", request); },
                                      [](const QByteArray &bytes, bool complete) { return probeWithQt(bytes, "ico", complete); }});
        // Raw identifiers come last, and QHash::insert replaces: one that matched an entry above
        // would take over its reader.
        for (const ContentType &type : ContentType::all())
            if (type.conformsTo(QStringLiteral("public.camera-raw-image")))
                t.insert(type.identifier, {decodeRaw, probeRaw});
        return made;
    }();
    return table;
}

// Asks which decoder the table holds, so the answer agrees with what decodeSource will run.
bool isCameraRaw(const QString &type)
{
    const auto it = readers().constFind(type);
    return it != readers().constEnd() && it->decode == decodeRaw;
}

Result<Source> decodeSource(const QByteArray &bytes, const QString &type, const Request &request)
{
    const auto it = readers().constFind(type);
    if (it == readers().constEnd())
        return corrupt();
    return it->decode(bytes, request);
}

Limits limitsOf(const DecodeOptions &options)
{
    return Limits{std::max<qint64>(options.maxPixels, 0), std::max<qint64>(options.maxTotalBytes, 0)};
}

} // namespace

namespace InProcessDecoding {

Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options)
{
    const QString type = PictureType::identifierForBytes(bytes);
    if (type.isEmpty())
        return corrupt();
    Request request;
    request.limits = limitsOf(options);
    request.allFrames = true;
    auto source = decodeSource(bytes, type, request);
    if (!source || source->frames.isEmpty() || source->frames.first().image.isNull())
        return corrupt();

    const int imageCount = std::max(1, source->imageCount);
    const bool animated = imageCount > 1 && isAnimatableType(type);
    DecodedPicture picture;
    for (const Frame &frame : source->frames) {
        // A null image later on ends the list and keeps the frames before it; a null first one has
        // already failed above.
        if (frame.image.isNull())
            break;
        picture.frames.append(TimedImage{frame.image, animated ? frameDelay(frame.delay) : 0.1});
        if (!animated)
            break;
    }
    // A PNG's play count is an unsigned 32-bit number and may not fit an int; such a value leaves
    // loopCount as DecodedPicture sets it.
    if (animated && source->loopCount && *source->loopCount >= 0 && *source->loopCount <= INT32_MAX)
        picture.loopCount = int(*source->loopCount);
    // The pixels are upright now: tags describing the stored layout (orientation, sizes) would
    // turn or mislabel the picture again wherever the metadata goes next.
    if (const auto metadata = InProcessDecoding::readPictureMetadata(bytes))
        picture.metadata = removeStructuralTags(*metadata);
    picture.facts = pictureFacts(type, bytes.size(), animated ? imageCount : 1, source->properties);
    // For a TIFF that reports five images this is 4. An animation skips no pages, even when the
    // byte limit ended its frames early.
    picture.skippedPages = animated ? 0 : imageCount - 1;
    picture.isJPEG = type == PictureType::jpeg();
    picture.incomplete = source->incomplete;
    return picture;
}

} // namespace InProcessDecoding

// The program's own bytes, just written: read here, not in a helper.
Result<QList<PictureFact>> BuiltInCodec::readPictureFacts(const QByteArray &bytes, const DecodeOptions &options)
{
    const QString type = PictureType::identifierForBytes(bytes);
    if (type.isEmpty())
        return corrupt();
    Request request;
    request.limits = limitsOf(options);
    // One frame is enough: the PNG decoder, for one, takes its image count from acTL before
    // decoding frames, so an animation is still recognised.
    request.allFrames = false;
    request.scale = 8;  // the facts are the stored size's, whatever the decoded one
    auto source = decodeSource(bytes, type, request);
    if (!source)
        return corrupt();
    const int imageCount = std::max(1, source->imageCount);
    const bool animated = imageCount > 1 && isAnimatableType(type);
    return pictureFacts(type, bytes.size(), animated ? imageCount : 1, source->properties);
}

namespace InProcessDecoding {

// No header means either an unknown type or a probe that cannot tell yet: with `complete` false,
// the PNG probe returns none when the bytes end before acTL or the image data.
std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete)
{
    const auto it = readers().constFind(PictureType::identifierForBytes(bytes));
    if (it == readers().constEnd())
        return std::nullopt;
    return it->probe(bytes, complete);
}

Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options)
{
    if ((factor != 2 && factor != 4 && factor != 8) || PictureType::identifierForBytes(bytes) != PictureType::jpeg())
        return corrupt();
    Request request;
    request.limits = limitsOf(options);
    request.allFrames = false;
    request.scale = factor;
    request.reducedInBands = true;
    auto source = decodeJpeg(bytes, request);
    // Passes the decoder's own error on, where decodePicture and decodeThumbnail turn a decoder's
    // failure into corrupt().
    if (!source)
        return fail(source.error());
    return source->frames.first().image;
}

Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options)
{
    if (maxPixelSize < 1)
        return corrupt();
    const QString type = PictureType::identifierForBytes(bytes);
    Request request;
    request.limits = limitsOf(options);
    request.allFrames = false;
    if (type.isEmpty())
        return corrupt();
    if (type == PictureType::jpeg()) {
        // The largest subsampling that still leaves at least the wanted size, judged by the
        // frame header's size (the decoder's 1/N rounds each side up).
        const std::optional<PictureHeader> header = probeJpeg(bytes, true);
        if (header && header->width && header->height) {
            const qint64 longest = std::max(*header->width, *header->height);
            for (int scale : {8, 4, 2, 1}) {
                // With a long side of 4000 and 600 wanted, 8 gives (4000 + 7) / 8 = 500, too
                // small, and 4 gives 1000, which is taken. A picture smaller than the thumbnail
                // falls through to 1.
                if ((longest + scale - 1) / scale >= maxPixelSize || scale == 1) {
                    request.scale = scale;
                    break;
                }
            }
        }
    } else if (isCameraRaw(type)) {
        // Half the sensor's size still covering the thumbnail saves most of the demosaicing.
        const std::optional<PictureHeader> header = probeRaw(bytes, true);
        // A long side of 6000 halves to 3000, enough for a thumbnail of 2000 but not of 3500.
        // Without a size in the header this stays false.
        request.rawHalfSize = header && header->width && header->height
                              && std::max(*header->width, *header->height) / 2 >= maxPixelSize;
    }
    // One result, made once: no assignment over a failure the compiler cannot see through.
    const Result<Source> source = type == PictureType::jpeg() ? decodeJpeg(bytes, request) : decodeSource(bytes, type, request);
    if (!source || source->frames.isEmpty())
        return corrupt();
    QImage image = source->frames.first().image;
    // A picture that already fits is not enlarged. A larger one keeps its proportions: 1000 × 750
    // with a limit of 600 becomes 600 × 450.
    if (std::max(image.width(), image.height()) <= maxPixelSize)
        return image;
    QImage reduced = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (reduced.isNull())
        return corrupt();
    // Smooth scaling may hand back another pixel format, so the result is put into premultiplied
    // RGBA.
    reduced.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return reduced;
}

} // namespace InProcessDecoding

// Read from the table's keys, so a reader added there shows up here by itself, raw types included.
QSet<QString> BuiltInCodec::decodedTypes()
{
    QSet<QString> types;
    for (auto it = readers().constBegin(); it != readers().constEnd(); ++it)
        types.insert(it.key());
    return types;
}
