/*
 * Turns what is known about a picture file into the label and value lines of the Info tab, and
 * settles frame delays and the set of readable types. A header alone is enough for the short list:
 * its size is put into an otherwise empty set of properties and goes through the same builder as
 * fuller properties, so order and wording agree. Reading facts from the bytes themselves is passed
 * on to the codec engine.
 */
#include "platform/codec/PictureDecoder.h"

#include "platform/ByteCountFormat.h"
#include "platform/Rounding.h"
#include "platform/codec/CodecEngine.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/PictureType.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Decoding {

QList<PictureFact> pictureFacts(const QString &type, qint64 byteCount, int frameCount,
                                const std::optional<Properties> &properties)
{
    QList<PictureFact> facts;
    const auto content = ContentType::fromIdentifier(type);
    // The extension in capitals serves as the format name; a type that is unknown or has no
    // extension shows its identifier instead.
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
    // The line is left out both when no resolution is stated and when rounding gives no number.
    if (properties->dpiWidth)
        if (const auto dpi = Rounding::roundAway(*properties->dpiWidth))
            facts.append({QStringLiteral("Resolution"), QStringLiteral("%1 dpi").arg(*dpi)});
    if (properties->profileName)
        facts.append({QStringLiteral("Color profile"), *properties->profileName});
    if (properties->depth)
        facts.append({QStringLiteral("Bit depth"), QStringLiteral("%1 per channel").arg(*properties->depth)});
    return facts;
}

} // namespace Decoding

QList<PictureFact> headerFacts(const QString &type, qint64 byteCount, const PictureHeader &header)
{
    Decoding::Properties properties;
    // The properties take int sizes: if either side is missing or would not fit, both are left out
    // and the list has no "Stored size" line.
    if (header.width && header.height && *header.width <= INT_MAX && *header.height <= INT_MAX) {
        properties.width = int(*header.width);
        properties.height = int(*header.height);
    }
    // Several images count as frames for these three types only. A TIFF of 5 pages is passed on as
    // 1 frame and so gets no "Frames" line.
    const bool animatable = type == PictureType::gif() || type == PictureType::png() || type == PictureType::webp();
    const bool animated = header.imageCount > 1 && animatable;
    // The count is capped before it is narrowed to int: 3,000,000,000 images become 2,147,483,647
    // instead of wrapping to a negative number.
    return Decoding::pictureFacts(type, byteCount, animated ? int(std::min<qint64>(header.imageCount, INT_MAX)) : 1,
                                  properties);
}

double frameDelay(std::optional<double> statedSeconds)
{
    // NaN needs the isfinite test, since comparing it with 0 is false. Short positive delays pass
    // unchanged: 0.02 stays 0.02.
    if (!statedSeconds || !std::isfinite(*statedSeconds) || *statedSeconds <= 0)
        return 0.1;
    return *statedSeconds;
}

Result<QList<PictureFact>> readPictureFacts(const QByteArray &bytes, const DecodeOptions &options)
{
    return CodecEngine::get().readPictureFacts(bytes, options);
}

const QSet<QString> &readablePictureTypes()
{
    // Asked at start (the folder browser, the services): answered without the decoders.
    static const QSet<QString> types = [] {
        QSet<QString> set{PictureType::jpeg(), PictureType::png(),  PictureType::gif(),
                          PictureType::tiff(), PictureType::webp(), PictureType::heic(),
                          PictureType::heif(), PictureType::avif(), PictureType::bmp(),
                          PictureType::ico()};
        // Camera raws are found by what they conform to, so a raw type added to the ContentType
        // list becomes readable here without a change.
        for (const ContentType &type : ContentType::all())
            if (type.conformsTo(QStringLiteral("public.camera-raw-image")))
                set.insert(type.identifier);
        return set;
    }();
    return types;
}
