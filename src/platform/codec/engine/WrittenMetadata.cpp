#include "platform/codec/WrittenMetadata.h"
#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/XmpEnvironment.h"

#include <QRegularExpression>

#include <set>
#include <string>

namespace {

// An EXIF date and the XMP properties it comes from. The library converts the mapped property
// into the computer's local time (a date typed as 14:30 would reach EXIF as 09:30 in New York)
// and never converts the XMP copy, so both are handled here.
struct DateMapping {
    const char *path;       // the property the library maps
    const char *copyPath;   // the XMP copy of the EXIF tag, which the library does not map
    const char *dateTime;
    const char *subSeconds;
    const char *offset;
};

constexpr DateMapping dateMappings[] = {
    {"photoshop:DateCreated", "exif:DateTimeOriginal", "Exif.Photo.DateTimeOriginal",
     "Exif.Photo.SubSecTimeOriginal", "Exif.Photo.OffsetTimeOriginal"},
    {"xmp:CreateDate", "exif:DateTimeDigitized", "Exif.Photo.DateTimeDigitized",
     "Exif.Photo.SubSecTimeDigitized", "Exif.Photo.OffsetTimeDigitized"},
    {"xmp:ModifyDate", "tiff:DateTime", "Exif.Image.DateTime", "Exif.Photo.SubSecTime",
     "Exif.Photo.OffsetTime"},
};

std::optional<QString> simpleText(const ImageMetadata &metadata, const QString &path)
{
    const std::optional<MetadataTag> tag = metadata.tag(path);
    if (!tag || (tag->type != MetadataTag::Type::string && tag->type != MetadataTag::Type::defaultType))
        return std::nullopt;
    return tag->text;
}

// The simple value of a top-level property; none for arrays, structures and absent ones.
std::optional<std::string> simpleValue(const Exiv2::XmpData &xmp, const QString &path)
{
    const auto key = metadata_detail::keyForPath(path);
    if (!key)
        return std::nullopt;
    const auto it = xmp.findKey(Exiv2::XmpKey(*key));
    if (it == xmp.end() || it->typeId() != Exiv2::xmpText)
        return std::nullopt;
    return it->toString();
}

// An XMP date ("2026-12-10T14:30:00.25+02:00", any tail of it may be missing) as EXIF writes
// it: the date and time as written, the fraction of a second and the offset apart.
struct ExifDate {
    std::string dateTime;
    std::string subSeconds;
    std::string offset;
};

std::optional<ExifDate> exifDate(const std::string &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?"
        "(Z|[+-]\\d{2}:\\d{2})?)?)?)?$"));
    const QRegularExpressionMatch match = form.match(QString::fromStdString(text).trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    auto part = [&](int i, int absent) {
        return match.capturedLength(i) > 0 ? match.captured(i).toInt() : absent;
    };
    const int month = part(2, 1), day = part(3, 1), hour = part(4, 0), minute = part(5, 0),
              second = part(6, 0);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    ExifDate date;
    date.dateTime = QStringLiteral("%1:%2:%3 %4:%5:%6")
                        .arg(match.captured(1))
                        .arg(month, 2, 10, QLatin1Char('0'))
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(hour, 2, 10, QLatin1Char('0'))
                        .arg(minute, 2, 10, QLatin1Char('0'))
                        .arg(second, 2, 10, QLatin1Char('0'))
                        .toStdString();
    date.subSeconds = match.captured(7).toStdString();
    const QString zone = match.captured(8);
    if (!zone.isEmpty())
        date.offset = zone == QLatin1String("Z") ? std::string("+00:00") : zone.toStdString();
    return date;
}

} // namespace

std::optional<ImageMetadata> BuiltInCodec::metadataForWriting(const std::optional<ImageMetadata> &metadata)
{
    if (!metadata)
        return std::nullopt;
    std::optional<ImageMetadata> written = ::removeStructuralTags(*metadata);
    for (const DateMapping &mapping : dateMappings) {
        if (!written)
            break;
        const QString copyPath = QLatin1String(mapping.copyPath);
        const std::optional<QString> date = simpleText(*written, QLatin1String(mapping.path));
        if (!date || !written->hasTag(copyPath) || simpleText(*written, copyPath) == date)
            continue;
        if (std::optional<ImageMetadata> updated = ::setMetadataValue(*date, copyPath, written))
            written = std::move(updated);
        else
            written = ::removeMetadataTag(copyPath, written);
    }
    return written;
}

void exifForWriting(const Exiv2::XmpData &xmp, Exiv2::ExifData &exif)
{
    std::set<std::string> leftOut;
    for (const QString &path : structuralTags()) {
        if (const auto key = metadata_detail::keyForPath(path))
            leftOut.insert(*key);
    }
    for (const DateMapping &mapping : dateMappings) {
        for (const char *path : {mapping.path, mapping.copyPath}) {
            if (const auto key = metadata_detail::keyForPath(QLatin1String(path)))
                leftOut.insert(*key);
        }
    }
    Exiv2::XmpData converted;
    for (auto it = xmp.begin(); it != xmp.end(); ++it) {
        if (!leftOut.count(metadata_detail::topLevelKey(it->key())))
            converted.add(*it);
    }
    exif.clear();
    Exiv2::copyXmpToExif(converted, exif);

    for (const DateMapping &mapping : dateMappings) {
        // The copy stands in when the mapped property is gone, so the date it holds reaches
        // EXIF as well.
        std::optional<std::string> text = simpleValue(xmp, QLatin1String(mapping.path));
        if (!text)
            text = simpleValue(xmp, QLatin1String(mapping.copyPath));
        const std::optional<ExifDate> date = text ? exifDate(*text) : std::nullopt;
        if (!date)
            continue;
        exif[mapping.dateTime] = date->dateTime;
        if (!date->subSeconds.empty())
            exif[mapping.subSeconds] = date->subSeconds;
        if (!date->offset.empty())
            exif[mapping.offset] = date->offset;
    }
}

Result<QByteArray> BuiltInCodec::exifBlockForWriting(const ImageMetadata &metadata)
{
    ensureXmpEnvironment();
    const auto toolkit = lockXmpToolkit();
    ScopedCNumericLocale cLocale;
    try {
        Exiv2::ExifData exif;
        exifForWriting(metadata.xmpData(), exif);
        if (exif.empty())
            return QByteArray();
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        if (blob.empty())
            return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The EXIF data could not be written."));
        return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    } catch (...) {
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The EXIF data could not be written."));
    }
}
