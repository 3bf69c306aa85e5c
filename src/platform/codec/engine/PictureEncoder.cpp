/*
 * Writes images as PNG, JPEG, HEIC, TIFF, GIF or BMP. encodePicture brings the frames into the
 * pixel form the chosen encoder takes, runs that encoder, and adds metadata by one of two routes:
 * GIF and HEIC receive it as input, while PNG, JPEG and TIFF have it embedded in the finished
 * bytes. A step that fails fails the whole write, so a caller gets a finished file or an error.
 */
#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/codec/EncoderSupport.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/PictureType.h"
#include "platform/codec/WrittenMetadata.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace EncoderSupport {

// Converts seconds to whole units of 1/denominator: 0.1 s at 100 gives 10, and 0.004 s rounds to
// 0. The comparison with `maximum` is made on the double, before the cast, so a huge delay cannot
// overflow int. NaN, infinite, zero and negative delays give 0.
int delayInUnits(double seconds, int denominator, int maximum)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double units = std::round(seconds * denominator);
    return units >= maximum ? maximum : int(units);
}

QString failureMessage(const QString &typeName)
{
    return QStringLiteral("The picture could not be written as %1.").arg(typeName);
}

Result<QByteArray> encodeBMP(const QImage &premultiplied)
{
    // No alpha in BMP: see-through pixels lie on black, as in JPEG.
    QImage opaque(premultiplied.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return fail(ErrorCode::fileWriteUnknown, failureMessage(QStringLiteral("BMP")));
    // A new QImage's pixels are uninitialised and the painter blends with what lies beneath, so
    // the black has to be there first. White at half opacity, stored premultiplied as 128, comes
    // out as grey 128.
    opaque.fill(Qt::black);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, premultiplied);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(opaque))
        return fail(ErrorCode::fileWriteUnknown, failureMessage(QStringLiteral("BMP")));
    return bytes;
}

} // namespace EncoderSupport

using namespace EncoderSupport;

namespace {

// Straight RGBA8888 at the first frame's size; none for a null image.
std::optional<QImage> straightFrame(const QImage &image, QSize canvas)
{
    if (image.isNull())
        return std::nullopt;
    QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    if (straight.isNull())
        return std::nullopt;
    if (straight.size() == canvas)
        return straight;
    // A frame of another size is drawn from the top left corner: on a 100 × 100 canvas, an 80 ×
    // 120 frame leaves 20 transparent columns at the right and loses its last 20 rows.
    QImage placed(canvas, QImage::Format_RGBA8888_Premultiplied);
    if (placed.isNull())
        return std::nullopt;
    placed.fill(Qt::transparent);
    {
        QPainter painter(&placed);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
    }
    return placed.convertToFormat(QImage::Format_RGBA8888);
}

enum class Kind { png, jpeg, heic, tiff, gif, bmp };

// Fewer types can be written than read: WebP, HEIF, AVIF and ICO have a reader but no Kind, and
// encodePicture refuses them by name.
std::optional<Kind> kindForType(const QString &type)
{
    if (type == PictureType::png())
        return Kind::png;
    if (type == PictureType::jpeg())
        return Kind::jpeg;
    if (type == PictureType::heic())
        return Kind::heic;
    if (type == PictureType::tiff())
        return Kind::tiff;
    if (type == PictureType::gif())
        return Kind::gif;
    if (type == PictureType::bmp())
        return Kind::bmp;
    return std::nullopt;
}

// The XMP packet as files carry it: wrapped in the <?xpacket?> processing instructions.
QByteArray wrappedPacket(const ImageMetadata &metadata)
{
    const QByteArray packet = metadata.toXmpPacket();
    // An empty packet stays empty, so the encoders are not handed a wrapper with nothing inside.
    if (packet.isEmpty())
        return {};
    return QByteArrayLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n")
           + packet + QByteArrayLiteral("\n<?xpacket end=\"w\"?>");
}

} // namespace


Result<QByteArray> BuiltInCodec::encodePicture(const QList<TimedImage> &images, int loopCount,
                                               const QString &typeIdentifier,
                                 const std::optional<ImageMetadata> &metadata, double quality,
                                 PngWriting png)
{
    const std::optional<Kind> kind = kindForType(typeIdentifier);
    if (!kind)
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("Pictures of the type “%1” cannot be written.").arg(typeIdentifier));
    // Must come before images.first() below, which needs a non-empty list.
    if (images.isEmpty())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("There is no picture to write."));

    const bool animatable = *kind == Kind::png || *kind == Kind::gif;
    // The types that hold one picture take the first image and ignore the rest.
    const qsizetype count = animatable ? images.size() : 1;
    const QString name = typeTitle(typeIdentifier);

    // JPEG and BMP hold no alpha and take the premultiplied pixels as they are.
    const bool opaqueType = *kind == Kind::jpeg || *kind == Kind::bmp;
    QList<Frame> frames;
    frames.reserve(count);
    const QSize canvas = images.first().image.size();
    for (qsizetype i = 0; i < count; ++i) {
        std::optional<QImage> pixels;
        if (opaqueType) {
            if (!images[i].image.isNull())
                pixels = images[i].image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        } else {
            pixels = straightFrame(images[i].image, canvas);
        }
        // One unusable frame fails the write; leaving it out would shorten the animation
        // unnoticed.
        if (!pixels || pixels->isNull())
            return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
        frames.append(Frame{std::move(*pixels), images[i].delay});
    }

    // BMP never carries metadata; GIF and HEIC take their blocks from their own encoders.
    const std::optional<ImageMetadata> written =
        *kind == Kind::bmp ? std::nullopt : BuiltInCodec::metadataForWriting(metadata);
    const bool withMetadata = written.has_value();
    const QByteArray packet = withMetadata && (*kind == Kind::gif || *kind == Kind::heic)
                                  ? wrappedPacket(*written)
                                  : QByteArray();
    QByteArray exifBlock;
    if (withMetadata && *kind == Kind::heic) {
        Result<QByteArray> block = BuiltInCodec::exifBlockForWriting(*written);
        if (!block)
            return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
        exifBlock = std::move(*block);
    }

    Result<QByteArray> bytes;
    switch (*kind) {
    case Kind::png:
        bytes = encodePNG(frames, loopCount, png);
        break;
    case Kind::jpeg:
        bytes = encodeJPEG(frames.first().pixels, quality);
        break;
    case Kind::heic:
        bytes = encodeHEIC(frames.first().pixels, quality, packet, exifBlock);
        break;
    case Kind::tiff:
        bytes = encodeTIFF(frames.first().pixels);
        break;
    case Kind::gif:
        bytes = encodeGIF(frames, loopCount, packet);
        break;
    case Kind::bmp:
        bytes = encodeBMP(frames.first().pixels);
        break;
    }
    // Returns the encoder's own error, and guards the dereferences of `bytes` below.
    if (!bytes)
        return bytes;

    if (withMetadata && (*kind == Kind::png || *kind == Kind::jpeg || *kind == Kind::tiff)) {
        Result<QByteArray> embedded = BuiltInCodec::embedMetadata(*bytes, typeIdentifier, *written);
        // Metadata that cannot be embedded is an error, although the encoded picture itself is
        // ready; the caller is not given a file that silently lacks it.
        if (!embedded)
            return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
        bytes = std::move(embedded);
    }

    // Animation delays, transparency and application blocks belong to GIF89a. Both signatures are
    // six bytes long, so nothing after them moves.
    if (*kind == Kind::gif && bytes->startsWith("GIF87a"))
        bytes->replace(0, 6, "GIF89a");
    return bytes;
}
