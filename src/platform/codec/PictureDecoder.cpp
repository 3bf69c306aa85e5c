#include "platform/codec/PictureDecoder.h"

#include "platform/ByteCountFormat.h"
#include "platform/Rounding.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureType.h"

#include <cmath>

namespace {

using namespace Decoding;

bool isAnimatableType(const QString &type)
{
    return type == PictureType::gif() || type == PictureType::png() || type == PictureType::webp();
}

Result<Source> decodeSource(const QByteArray &bytes, const QString &type, const Request &request)
{
    if (type == PictureType::jpeg())
        return decodeJpeg(bytes, request);
    if (type == PictureType::png())
        return decodePng(bytes, request);
    if (type == PictureType::gif())
        return decodeGif(bytes, request);
    if (type == PictureType::tiff())
        return decodeTiff(bytes, request);
    if (type == PictureType::webp())
        return decodeWebp(bytes, request);
    if (type == PictureType::heic() || type == PictureType::heif() || type == PictureType::avif())
        return decodeHeif(bytes, request);
    if (type == PictureType::bmp())
        return decodeWithQt(bytes, "bmp", request);
    if (type == PictureType::ico())
        return decodeWithQt(bytes, "ico", request);
    if (const auto content = ContentType::fromIdentifier(type);
        content && content->conformsTo(QStringLiteral("public.camera-raw-image")))
        return decodeRaw(bytes, request);
    return corrupt();
}

Limits limitsOf(const DecodeOptions &options)
{
    return Limits{std::max<qint64>(options.maxPixels, 0), std::max<qint64>(options.maxTotalBytes, 0)};
}

QList<PictureFact> pictureFacts(const QString &type, qint64 byteCount, int frameCount,
                                const std::optional<Properties> &properties)
{
    QList<PictureFact> facts;
    const auto content = ContentType::fromIdentifier(type);
    const QString format = content && !content->preferredExtension.isEmpty() ? content->preferredExtension.toUpper() : type;
    facts.append({QStringLiteral("Format"), format});
    facts.append({QStringLiteral("File size"), formattedFileSize(byteCount)});
    if (!properties)
        return facts;
    if (properties->width && properties->height)
        facts.append({QStringLiteral("Stored size"),
                      QStringLiteral("%1 \u00D7 %2 px").arg(*properties->width).arg(*properties->height)});
    if (frameCount > 1)
        facts.append({QStringLiteral("Frames"), QString::number(frameCount)});
    if (properties->dpiWidth)
        if (const auto dpi = Rounding::roundAway(*properties->dpiWidth))
            facts.append({QStringLiteral("Resolution"), QStringLiteral("%1 dpi").arg(*dpi)});
    if (properties->profileName)
        facts.append({QStringLiteral("Color profile"), *properties->profileName});
    if (properties->depth)
        facts.append({QStringLiteral("Bit depth"), QStringLiteral("%1 per channel").arg(*properties->depth)});
    return facts;
}

} // namespace

double frameDelay(std::optional<double> statedSeconds)
{
    if (!statedSeconds || !std::isfinite(*statedSeconds) || *statedSeconds <= 0)
        return 0.1;
    return *statedSeconds;
}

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
        if (frame.image.isNull())
            break;
        picture.frames.append(TimedImage{frame.image, animated ? frameDelay(frame.delay) : 0.1});
        if (!animated)
            break;
    }
    if (animated && source->loopCount && *source->loopCount >= 0 && *source->loopCount <= INT32_MAX)
        picture.loopCount = int(*source->loopCount);
    // The pixels are upright now: tags describing the stored layout (orientation, sizes) would
    // turn or mislabel the picture again wherever the metadata goes next.
    if (const auto metadata = readPictureMetadata(bytes))
        picture.metadata = removeStructuralTags(*metadata);
    picture.facts = pictureFacts(type, bytes.size(), animated ? imageCount : 1, source->properties);
    picture.skippedPages = animated ? 0 : imageCount - 1;
    picture.isJPEG = type == PictureType::jpeg();
    return picture;
}

Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options)
{
    if ((factor != 2 && factor != 4 && factor != 8) || PictureType::identifierForBytes(bytes) != PictureType::jpeg())
        return corrupt();
    Request request;
    request.limits = limitsOf(options);
    request.allFrames = false;
    request.scale = factor;
    auto source = decodeJpeg(bytes, request);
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
    Result<Source> source = fail(ErrorCode::fileReadCorrupt);
    if (type == PictureType::jpeg()) {
        // The largest subsampling that still leaves at least the wanted size.
        auto full = decodeJpeg(bytes, Request{request.limits, false, 8});
        if (full) {
            const int longest8 = std::max(full->frames.first().image.width(), full->frames.first().image.height());
            for (int scale : {8, 4, 2, 1}) {
                if (qint64(longest8) * 8 / scale >= maxPixelSize || scale == 1) {
                    request.scale = scale;
                    source = scale == 8 ? std::move(full) : decodeJpeg(bytes, request);
                    break;
                }
            }
        }
    } else if (!type.isEmpty()) {
        source = decodeSource(bytes, type, request);
    }
    if (!source || source->frames.isEmpty())
        return corrupt();
    QImage image = source->frames.first().image;
    if (std::max(image.width(), image.height()) <= maxPixelSize)
        return image;
    QImage reduced = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (reduced.isNull())
        return corrupt();
    reduced.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return reduced;
}
