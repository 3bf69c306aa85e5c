/*
 * Produces edited copies of a picture's XMP metadata and leaves the input as it was. Setting or
 * removing a tag rebuilds the data through replaced, while the bulk removals filter it through
 * withoutTopLevel; both work on whole top-level properties, so no nested entries are left behind.
 * The result is wrapped again by ImageMetadata::fromXmpData. Exceptions thrown during an edit end
 * as nullopt, the same answer as for input that cannot be used.
 */
#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/XmpEnvironment.h"

#include <set>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using metadata_detail::keyForPath;
using metadata_detail::topLevelKey;

namespace {

// A copy of `data` with the top-level property `topKey` replaced by `replacement`, in the same
// place (appended when the property was absent); an empty replacement removes it.
Exiv2::XmpData replaced(const Exiv2::XmpData &data, const std::string &topKey,
                        const std::vector<Exiv2::Xmpdatum> &replacement)
{
    Exiv2::XmpData out;
    bool placed = false;
    // One property can span several entries that share a top-level key. The first match is where
    // the replacement goes and the others are dropped: A, B, B/x, C with B replaced by B' gives A,
    // B', C.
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
    // A path that has no key leaves the data unchanged and is not treated as an error.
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
        // Neighbouring entries with the same top-level key reuse the last decision, so drop runs
        // once for such a run rather than once for every nested entry.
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
    // Xmpdatum clones the value it is given, so passing the address of a local is enough.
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
}  // namespace

namespace BuiltInCodec {

std::optional<ImageMetadata> setMetadataValue(const QString &text, const QString &path,
                                              const std::optional<ImageMetadata> &metadata)
{
    ensureXmpEnvironment();
    try {
        ScopedCNumericLocale cLocale;
        // Without metadata the edit starts from an empty set, so setting a first tag creates the
        // metadata.
        const Exiv2::XmpData empty;
        const Exiv2::XmpData &base = metadata ? metadata->xmpData() : empty;
        const auto key = keyForPath(path);
        if (!key)
            return std::nullopt;

        // Coordinates are converted from the typed text, and text that cannot be converted rejects
        // the edit. The XMP form carries its direction inside the value, so a separate Ref
        // property is removed lest it contradict the new one.
        if (path == QLatin1String("exif:GPSLatitude") || path == QLatin1String("exif:GPSLongitude")) {
            const auto coordinate = gpsTextToXMP(text, path == QLatin1String("exif:GPSLatitude"));
            if (!coordinate)
                return std::nullopt;
            const Exiv2::XmpData withoutRef = removed(base, path + QStringLiteral("Ref"));
            return ImageMetadata::fromXmpData(replaced(withoutRef, *key, {textDatum(*key, *coordinate)}));
        }

        // The type of a tag already present wins over the table of known fields; a path found in
        // neither is handled as plain text.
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
            // Semicolons separate the items, and blank ones are skipped: "a; b;;c" gives the three
            // items a, b and c. Each read call appends one item to the array.
            for (const QString &piece : text.split(QLatin1Char(';'))) {
                const QString trimmed = piece.trimmed();
                if (trimmed.isEmpty())
                    continue;
                value.read(trimmed.toStdString());
                ++pieces;
            }
            // Text without a single usable item is refused, so an array cannot be emptied this
            // way; removeMetadataTag does that.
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
    // There is nothing to remove from absent metadata, and the caller gets the same nullopt as
    // after a failure.
    if (!metadata)
        return std::nullopt;
    ensureXmpEnvironment();
    try {
        Exiv2::XmpData data = removed(metadata->xmpData(), path);
        // The direction means nothing without its coordinate, so the two go together.
        if (path == QLatin1String("exif:GPSLatitude") || path == QLatin1String("exif:GPSLongitude"))
            data = removed(data, path + QStringLiteral("Ref"));
        return ImageMetadata::fromXmpData(data);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageMetadata> stripLocationTags(const std::optional<ImageMetadata> &metadata)
{
    if (!metadata)
        return std::nullopt;
    ensureXmpEnvironment();
    try {
        // The test sees the path of the top-level property, so a location property is dropped
        // together with everything nested in it.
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
        // The paths are turned into keys once, before the pass, so each property costs only a set
        // lookup. Paths without a key are skipped.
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
} // namespace BuiltInCodec
