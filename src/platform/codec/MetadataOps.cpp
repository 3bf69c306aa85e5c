#include "platform/codec/MetadataOps.h"

#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/MetadataField.h"
#include "platform/codec/XmpEnvironment.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using metadata_detail::keyForPath;
using metadata_detail::topLevelKey;

namespace {

QString pathOf(const MetadataTag &tag)
{
    return tag.prefix + QLatin1Char(':') + tag.name;
}

QString localName(const QString &path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    return colon < 0 ? path : path.mid(colon + 1);
}

// A copy of `data` with the top-level property `topKey` replaced by `replacement`, in the same
// place (appended when the property was absent); an empty replacement removes it.
Exiv2::XmpData replaced(const Exiv2::XmpData &data, const std::string &topKey,
                        const std::vector<Exiv2::Xmpdatum> &replacement)
{
    Exiv2::XmpData out;
    bool placed = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (topLevelKey(it->key()) == topKey) {
            if (!placed) {
                for (const Exiv2::Xmpdatum &datum : replacement)
                    out.add(datum);
                placed = true;
            }
            continue;
        }
        out.add(*it);
    }
    if (!placed) {
        for (const Exiv2::Xmpdatum &datum : replacement)
            out.add(datum);
    }
    return out;
}

Exiv2::XmpData removed(const Exiv2::XmpData &data, const QString &path)
{
    const auto key = keyForPath(path);
    return key ? replaced(data, *key, {}) : data;
}

// A copy of `data` without the top-level properties for whose key `drop` holds; one pass.
template <typename Drop>
Exiv2::XmpData withoutTopLevel(const Exiv2::XmpData &data, Drop drop)
{
    Exiv2::XmpData out;
    std::string lastTop;
    bool dropping = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        std::string top = topLevelKey(it->key());
        if (top != lastTop) {
            dropping = drop(top);
            lastTop = std::move(top);
        }
        if (!dropping)
            out.add(*it);
    }
    return out;
}

Exiv2::Xmpdatum textDatum(const std::string &key, const QString &text)
{
    const Exiv2::XmpTextValue value(text.toStdString());
    return Exiv2::Xmpdatum(Exiv2::XmpKey(key), &value);
}

// A simple value for a tag that is new: a language alternative where the schema declares
// one (so "dc:title" stays readable by every XMP reader), plain text otherwise.
Exiv2::Xmpdatum plainDatum(const std::string &key, const QString &text)
{
    const Exiv2::XmpKey xmpKey(key);
    if (Exiv2::XmpProperties::propertyType(xmpKey) == Exiv2::langAlt) {
        Exiv2::LangAltValue value;
        value.value_["x-default"] = text.toStdString();
        return Exiv2::Xmpdatum(xmpKey, &value);
    }
    return textDatum(key, text);
}

std::optional<double> parseDecimal(const QString &text)
{
    std::string bytes = text.toStdString();
    std::string_view view(bytes);
    if (view.size() > 1 && view.front() == '+' && view[1] != '-' && view[1] != '+')
        view.remove_prefix(1);
    if (view.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString fixed6(double value)
{
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer, end - buffer);
}

}  // namespace

const QHash<QString, MetadataTag::Type> &listTypedFields()
{
    static const QHash<QString, MetadataTag::Type> table = {
        {QStringLiteral("dc:creator"), MetadataTag::Type::arrayOrdered},
        {QStringLiteral("dc:subject"), MetadataTag::Type::arrayUnordered},
    };
    return table;
}

const QSet<QString> &locationNames()
{
    static const QSet<QString> names = {
        QStringLiteral("City"),     QStringLiteral("State"),         QStringLiteral("Country"),
        QStringLiteral("CountryCode"), QStringLiteral("Location"), QStringLiteral("LocationShown"),
        QStringLiteral("LocationCreated"), QStringLiteral("Sublocation"),
    };
    return names;
}

const QSet<QString> &structuralTags()
{
    static const QSet<QString> tags = {
        QStringLiteral("tiff:Orientation"),      QStringLiteral("exif:PixelXDimension"),
        QStringLiteral("exif:PixelYDimension"),  QStringLiteral("exif:ColorSpace"),
        QStringLiteral("tiff:ImageWidth"),       QStringLiteral("tiff:ImageLength"),
        QStringLiteral("tiff:Compression"),      QStringLiteral("tiff:PhotometricInterpretation"),
        QStringLiteral("tiff:TileWidth"),        QStringLiteral("tiff:TileLength"),
        QStringLiteral("tiff:BitsPerSample"),    QStringLiteral("tiff:SamplesPerPixel"),
        QStringLiteral("iio:hasXMP"),            QStringLiteral("iio:hasIIM"),
    };
    return tags;
}

const QSet<QString> &resolutionTags()
{
    static const QSet<QString> tags = {
        QStringLiteral("tiff:XResolution"),
        QStringLiteral("tiff:YResolution"),
        QStringLiteral("tiff:ResolutionUnit"),
    };
    return tags;
}

QList<MetadataItem> metadataItems(const std::optional<ImageMetadata> &metadata)
{
    QList<MetadataItem> items;
    if (!metadata)
        return items;
    for (const MetadataTag &tag : metadata->topLevelTags()) {
        const QString path = pathOf(tag);
        if (structuralTags().contains(path) || resolutionTags().contains(path)
            || path == QLatin1String("exif:GPSLatitudeRef")
            || path == QLatin1String("exif:GPSLongitudeRef"))
            continue;
        QString value = metadataValueText(tag);
        if (path == QLatin1String("exif:GPSLatitude") || path == QLatin1String("exif:GPSLongitude")) {
            if (const auto degrees = gpsDisplayText(value))
                value = *degrees;
        }
        items.append(MetadataItem{path, value, isEditableTag(tag)});
    }
    std::stable_sort(items.begin(), items.end(), [](const MetadataItem &a, const MetadataItem &b) {
        const int ia = MetadataField::knownIndex(a.path);
        const int ib = MetadataField::knownIndex(b.path);
        if (ia >= 0 && ib >= 0)
            return ia < ib;
        if (ia >= 0 || ib >= 0)
            return ia >= 0;
        return a.path < b.path;
    });
    return items;
}

QString metadataValueText(const MetadataTag &tag)
{
    switch (tag.type) {
    case MetadataTag::Type::invalid:
        return {};
    case MetadataTag::Type::defaultType:
    case MetadataTag::Type::string:
        return tag.text;
    case MetadataTag::Type::arrayUnordered:
    case MetadataTag::Type::arrayOrdered:
    case MetadataTag::Type::alternateArray:
    case MetadataTag::Type::alternateText: {
        QStringList texts;
        for (const MetadataTag &element : tag.elements)
            texts.append(metadataValueText(element));
        return texts.join(QStringLiteral("; "));
    }
    case MetadataTag::Type::structure: {
        std::vector<const MetadataTag *> fields;
        for (const MetadataTag &field : tag.fields)
            fields.push_back(&field);
        std::stable_sort(fields.begin(), fields.end(),
                         [](const MetadataTag *a, const MetadataTag *b) { return a->name < b->name; });
        QStringList entries;
        for (const MetadataTag *field : fields)
            entries.append(field->name + QStringLiteral(": ") + metadataValueText(*field));
        return entries.join(QStringLiteral(", "));
    }
    }
    return {};
}

bool isEditableTag(const MetadataTag &tag)
{
    switch (tag.type) {
    case MetadataTag::Type::invalid:
    case MetadataTag::Type::structure:
        return false;
    case MetadataTag::Type::arrayUnordered:
    case MetadataTag::Type::arrayOrdered:
    case MetadataTag::Type::alternateArray:
        return std::none_of(tag.elements.begin(), tag.elements.end(), [](const MetadataTag &element) {
            return element.type == MetadataTag::Type::structure;
        });
    case MetadataTag::Type::defaultType:
    case MetadataTag::Type::string:
    case MetadataTag::Type::alternateText:
        return true;
    }
    return false;
}

QString metadataDisplayName(const QString &path)
{
    if (const auto field = MetadataField::knownField(path))
        return field->title;
    const QString name = localName(path);
    QString shown;
    shown.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && name[i].isUpper() && name[i - 1].isLower())
            shown.append(QLatin1Char(' '));
        shown.append(name[i]);
    }
    return shown;
}

QString metadataPathPrefix(const QString &path)
{
    for (const QString &piece : path.split(QLatin1Char(':'))) {
        if (!piece.isEmpty())
            return piece;
    }
    return {};
}

MetadataGroup metadataGroupForPath(const QString &path)
{
    if (path.contains(QLatin1String("GPS")))
        return MetadataGroup::location;
    const QString prefix = metadataPathPrefix(path);
    static const QSet<QString> description = {
        QStringLiteral("dc"), QStringLiteral("photoshop"), QStringLiteral("Iptc4xmpCore"),
        QStringLiteral("Iptc4xmpExt"), QStringLiteral("xmpRights")};
    static const QSet<QString> camera = {QStringLiteral("exif"), QStringLiteral("exifEX"),
                                         QStringLiteral("aux"), QStringLiteral("tiff")};
    if (description.contains(prefix))
        return MetadataGroup::description;
    if (camera.contains(prefix))
        return MetadataGroup::camera;
    if (prefix == customNamespacePrefix)
        return MetadataGroup::custom;
    return MetadataGroup::other;
}

QString sanitizeFieldName(const QString &typedName)
{
    QString kept;
    for (const QChar c : typedName) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-')
            kept.append(c);
    }
    return kept;
}

std::optional<QString> customFieldPath(const QString &typedName)
{
    const QString lowered = typedName.toLower();
    for (const MetadataField &field : MetadataField::known()) {
        if (field.title.toLower() == lowered)
            return field.path;
    }
    const QString name = sanitizeFieldName(typedName);
    if (name.isEmpty() || !name.front().isLetter())
        return std::nullopt;
    return customNamespacePrefix + QLatin1Char(':') + name;
}

std::optional<ImageMetadata> setMetadataValue(const QString &text, const QString &path,
                                              const std::optional<ImageMetadata> &metadata)
{
    ensureXmpEnvironment();
    try {
        ScopedCNumericLocale cLocale;
        const Exiv2::XmpData empty;
        const Exiv2::XmpData &base = metadata ? metadata->xmpData() : empty;
        const auto key = keyForPath(path);
        if (!key)
            return std::nullopt;

        if (path == QLatin1String("exif:GPSLatitude") || path == QLatin1String("exif:GPSLongitude")) {
            const auto coordinate = gpsTextToXMP(text, path == QLatin1String("exif:GPSLatitude"));
            if (!coordinate)
                return std::nullopt;
            const Exiv2::XmpData withoutRef = removed(base, path + QStringLiteral("Ref"));
            return ImageMetadata::fromXmpData(replaced(withoutRef, *key, {textDatum(*key, *coordinate)}));
        }

        const std::optional<MetadataTag> existing = metadata ? metadata->tag(path) : std::nullopt;
        const MetadataTag::Type type =
            existing ? existing->type : listTypedFields().value(path, MetadataTag::Type::string);

        switch (type) {
        case MetadataTag::Type::arrayOrdered:
        case MetadataTag::Type::arrayUnordered:
        case MetadataTag::Type::alternateArray: {
            const Exiv2::TypeId arrayType = type == MetadataTag::Type::arrayOrdered ? Exiv2::xmpSeq
                : type == MetadataTag::Type::arrayUnordered                         ? Exiv2::xmpBag
                                                                                    : Exiv2::xmpAlt;
            Exiv2::XmpArrayValue value(arrayType);
            int pieces = 0;
            for (const QString &piece : text.split(QLatin1Char(';'))) {
                const QString trimmed = piece.trimmed();
                if (trimmed.isEmpty())
                    continue;
                value.read(trimmed.toStdString());
                ++pieces;
            }
            if (pieces == 0)
                return std::nullopt;
            const Exiv2::Xmpdatum datum(Exiv2::XmpKey(*key), &value);
            return ImageMetadata::fromXmpData(replaced(base, *key, {datum}));
        }
        case MetadataTag::Type::string:
        case MetadataTag::Type::defaultType:
            // An existing simple tag keeps its kind and takes the new text.
            if (existing)
                return ImageMetadata::fromXmpData(replaced(base, *key, {textDatum(*key, text)}));
            return ImageMetadata::fromXmpData(replaced(base, *key, {plainDatum(*key, text)}));
        case MetadataTag::Type::alternateText:
        case MetadataTag::Type::structure:
        case MetadataTag::Type::invalid:
            // The old value goes, with all its languages or fields, and the text takes its place.
            return ImageMetadata::fromXmpData(replaced(base, *key, {plainDatum(*key, text)}));
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageMetadata> removeMetadataTag(const QString &path,
                                               const std::optional<ImageMetadata> &metadata)
{
    if (!metadata)
        return std::nullopt;
    ensureXmpEnvironment();
    try {
        Exiv2::XmpData data = removed(metadata->xmpData(), path);
        if (path == QLatin1String("exif:GPSLatitude") || path == QLatin1String("exif:GPSLongitude"))
            data = removed(data, path + QStringLiteral("Ref"));
        return ImageMetadata::fromXmpData(data);
    } catch (...) {
        return std::nullopt;
    }
}

bool isLocationPath(const QString &path)
{
    return path.contains(QLatin1String("GPS")) || locationNames().contains(localName(path));
}

bool hasLocationMetadata(const QList<MetadataItem> &items)
{
    return std::any_of(items.begin(), items.end(), [](const MetadataItem &item) { return isLocationPath(item.path); });
}

std::optional<ImageMetadata> stripLocationTags(const std::optional<ImageMetadata> &metadata)
{
    if (!metadata)
        return std::nullopt;
    ensureXmpEnvironment();
    try {
        return ImageMetadata::fromXmpData(withoutTopLevel(metadata->xmpData(), [](const std::string &top) {
            const QString path = metadata_detail::pathForKey(top);
            return isLocationPath(path);
        }));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageMetadata> removeStructuralTags(const ImageMetadata &metadata)
{
    ensureXmpEnvironment();
    try {
        std::set<std::string> keys;
        for (const QString &path : structuralTags()) {
            if (const auto key = keyForPath(path))
                keys.insert(*key);
        }
        return ImageMetadata::fromXmpData(withoutTopLevel(
            metadata.xmpData(), [&](const std::string &top) { return keys.count(top) > 0; }));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> gpsTextToXMP(const QString &text, bool isLatitude)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression latitudeForm(QStringLiteral("^\\d{1,2},[\\d.,]+[NS]$"));
    static const QRegularExpression longitudeForm(QStringLiteral("^\\d{1,3},[\\d.,]+[EW]$"));
    if ((isLatitude ? latitudeForm : longitudeForm).match(trimmed).hasMatch())
        return trimmed;

    const auto number = parseDecimal(trimmed);
    if (!number || std::fabs(*number) > (isLatitude ? 90.0 : 180.0))
        return std::nullopt;
    const double v = std::fabs(*number);
    const double whole = std::trunc(v);
    const double minutes = (v - whole) * 60.0;
    const QChar hemisphere = isLatitude ? (*number < 0 ? u'S' : u'N') : (*number < 0 ? u'W' : u'E');
    const QString minutesText = fixed6(minutes);
    if (minutesText.isEmpty())
        return std::nullopt;
    return QString::number(static_cast<int>(whole)) + QLatin1Char(',') + minutesText + hemisphere;
}

std::optional<QString> gpsDisplayText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar letter = text.back();
    if (letter != u'N' && letter != u'S' && letter != u'E' && letter != u'W')
        return std::nullopt;
    const QStringList pieces = text.chopped(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > static_cast<qsizetype>(gpsDivisors.size()))
        return std::nullopt;
    double value = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const auto number = parseDecimal(pieces[i]);
        if (!number)
            return std::nullopt;
        value += *number / gpsDivisors[static_cast<std::size_t>(i)];
    }
    if (!std::isfinite(value))
        return std::nullopt;
    if (letter == u'S' || letter == u'W')
        value = -value;
    const QString shown = fixed6(value);
    if (shown.isEmpty())
        return std::nullopt;
    return shown;
}
