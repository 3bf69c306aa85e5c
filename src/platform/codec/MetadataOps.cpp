/*
 * Turns XMP tags into the rows a user sees, and typed names and values back into paths and XMP
 * text. On the reading side metadataItems drops technical tags, renders the others through
 * metadataValueText and gpsDisplayText, and sorts the result. Functions that produce changed
 * metadata pass the work to the codec engine, while naming, grouping and coordinate conversion are
 * worked out here from plain values. The lookup tables are function-local statics, built on first
 * use and only read afterwards.
 */
#include "platform/codec/MetadataOps.h"

#include "platform/codec/CodecEngine.h"
#include "platform/codec/MetadataField.h"
#include "platform/codec/XmpEnvironment.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

QString pathOf(const MetadataTag &tag)
{
    return tag.prefix + QLatin1Char(':') + tag.name;
}

// Only the first colon splits; a path without one is its own local name.
QString localName(const QString &path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    return colon < 0 ? path : path.mid(colon + 1);
}

// Accepts one complete decimal number with nothing around it, whatever the locale. std::from_chars
// refuses a leading plus, so a single one is removed first: "+37.5" gives 37.5, while "+-5",
// "37,5" and "12 m" give none.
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
    // std::from_chars also reads "inf" and "nan", which the finite test turns away.
    if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Writes six decimals with a point in every locale. A number too long for the buffer gives an
// empty string: 1e60 would need 61 digits, the point and six decimals, 68 characters in all.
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
    // Creators are a sequence whose order counts; keywords are a collection whose order carries no
    // meaning.
    static const QHash<QString, MetadataTag::Type> table = {
        {QStringLiteral("dc:creator"), MetadataTag::Type::arrayOrdered},
        {QStringLiteral("dc:subject"), MetadataTag::Type::arrayUnordered},
    };
    return table;
}

// These are local names without a prefix, so isLocationPath recognises them under any schema.
const QSet<QString> &locationNames()
{
    static const QSet<QString> names = {
        QStringLiteral("City"),     QStringLiteral("State"),         QStringLiteral("Country"),
        QStringLiteral("CountryCode"), QStringLiteral("Location"), QStringLiteral("LocationShown"),
        QStringLiteral("LocationCreated"), QStringLiteral("Sublocation"),
    };
    return names;
}

// These are full paths, unlike locationNames, so the prefix has to match too. metadataItems keeps
// them out of the listing.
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

// Kept apart from structuralTags, so that a caller can treat resolution separately; metadataItems
// hides both sets.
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
        // The two Ref tags are left out because the sign of the displayed degrees already tells
        // the hemisphere.
        if (structuralTags().contains(path) || resolutionTags().contains(path)
            || path == QLatin1String("exif:GPSLatitudeRef")
            || path == QLatin1String("exif:GPSLongitudeRef"))
            continue;
        QString value = metadataValueText(tag);
        if (path == QLatin1String("exif:GPSLatitude") || path == QLatin1String("exif:GPSLongitude")) {
            // A coordinate that cannot be parsed keeps its raw text and still appears in the list.
            if (const auto degrees = gpsDisplayText(value))
                value = *degrees;
        }
        items.append(MetadataItem{path, value, isEditableTag(tag)});
    }
    // Known fields come first, in table order, and the others follow by path. Title (index 0)
    // precedes Rating (index 9), and both precede "aux:Lens", whose index is -1.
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

// Calls itself for nested tags, so a list inside a structure is rendered too. Array elements are
// joined with "; " and structure fields with ", ", as in "City: Oslo, Country: Norway".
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
        // Fields are listed by name instead of stored order; sorting pointers avoids copying the
        // nested tags.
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

// A structure cannot be edited as one line of text, nor can an array with a structure among its
// direct elements. An empty array counts as editable, because std::none_of is true for an empty
// range.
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
        // A space goes only between a lower-case letter and the upper-case one after it, so
        // "FocalLength" becomes "Focal Length" while "GPSAltitude" stays in one piece.
        if (i > 0 && name[i].isUpper() && name[i - 1].isLower())
            shown.append(QLatin1Char(' '));
        shown.append(name[i]);
    }
    return shown;
}

// Takes the first non-empty piece, so a path without a colon comes back whole, and an empty path
// or one made of colons gives an empty prefix.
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
    // This test has to come before the prefix lookup, or exif:GPSLatitude would land in the camera
    // group.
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
        // Only ASCII letters, digits, underscore and hyphen survive: "Café No. 1" becomes
        // "CafNo1".
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-')
            kept.append(c);
    }
    return kept;
}

// Typing the title of a known field, in any letter case, leads to that field: "date taken" gives
// photoshop:DateCreated instead of a second tag under the custom prefix.
std::optional<QString> customFieldPath(const QString &typedName)
{
    const QString lowered = typedName.toLower();
    for (const MetadataField &field : MetadataField::known()) {
        if (field.title.toLower() == lowered)
            return field.path;
    }
    const QString name = sanitizeFieldName(typedName);
    // The cleaned name has to start with a letter: "2nd Roll" becomes "2ndRoll" and is refused.
    if (name.isEmpty() || !name.front().isLetter())
        return std::nullopt;
    return customNamespacePrefix + QLatin1Char(':') + name;
}

std::optional<ImageMetadata> setMetadataValue(const QString &text, const QString &path,
                                              const std::optional<ImageMetadata> &metadata)
{
    return CodecEngine::get().setMetadataValue(text, path, metadata);
}

std::optional<ImageMetadata> removeMetadataTag(const QString &path,
                                               const std::optional<ImageMetadata> &metadata)
{
    return CodecEngine::get().removeMetadataTag(path, metadata);
}

// GPS is looked for in the whole path, the other names only in the local part, so photoshop:City
// and Iptc4xmpCore:Location both count.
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
    return CodecEngine::get().stripLocationTags(metadata);
}

std::optional<ImageMetadata> removeStructuralTags(const ImageMetadata &metadata)
{
    return CodecEngine::get().removeStructuralTags(metadata);
}

// Takes either finished XMP text or a signed decimal number, and returns degrees and minutes with
// a hemisphere letter. The longitude -122.4183 splits into 122 and 0.4183 × 60 = 25.098, which
// gives "122,25.098000W".
std::optional<QString> gpsTextToXMP(const QString &text, bool isLatitude)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression latitudeForm(QStringLiteral("^\\d{1,2},[\\d.,]+[NS]$"));
    static const QRegularExpression longitudeForm(QStringLiteral("^\\d{1,3},[\\d.,]+[EW]$"));
    // Text already in XMP form is returned trimmed but unconverted, so no digits are lost to
    // rounding.
    if ((isLatitude ? latitudeForm : longitudeForm).match(trimmed).hasMatch())
        return trimmed;

    const auto number = parseDecimal(trimmed);
    // The limits are inclusive: 90 passes as a latitude, 90.1 does not.
    if (!number || std::fabs(*number) > (isLatitude ? 90.0 : 180.0))
        return std::nullopt;
    const double v = std::fabs(*number);
    const double whole = std::trunc(v);
    const double minutes = (v - whole) * 60.0;
    // Zero counts as north or east, since only values below zero take S or W.
    const QChar hemisphere = isLatitude ? (*number < 0 ? u'S' : u'N') : (*number < 0 ? u'W' : u'E');
    const QString minutesText = fixed6(minutes);
    if (minutesText.isEmpty())
        return std::nullopt;
    return QString::number(static_cast<int>(whole)) + QLatin1Char(',') + minutesText + hemisphere;
}

// Goes the other way from gpsTextToXMP, to signed decimal degrees. The last character must be N,
// S, E or W, so plain decimal text gives none and metadataItems then shows it as it stands.
std::optional<QString> gpsDisplayText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar letter = text.back();
    if (letter != u'N' && letter != u'S' && letter != u'E' && letter != u'W')
        return std::nullopt;
    const QStringList pieces = text.chopped(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Each piece uses the divisor at its own position, so there may be no more pieces than
    // divisors. A lone letter leaves no piece and gives none.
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
    // South and west become negative, the same signs gpsTextToXMP reads.
    if (letter == u'S' || letter == u'W')
        value = -value;
    const QString shown = fixed6(value);
    if (shown.isEmpty())
        return std::nullopt;
    return shown;
}
