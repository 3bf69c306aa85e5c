#pragma once

#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataGroup.h"
#include "platform/codec/MetadataItem.h"
#include "platform/codec/MetadataTag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

// Everything the program does to picture metadata. Metadata is never changed in place: each
// operation takes metadata (or none) and returns new metadata (or none). All work on top-level
// tags only, addressed by path ("dc:title"). None of them throws; failure is "none". All are
// pure and may run on any thread.

// Fields that hold lists, used when such a field does not exist yet: "dc:creator" is ordered,
// "dc:subject" unordered.
const QHash<QString, MetadataTag::Type> &listTypedFields();
// Local names that name a place: "City", "State", "Country", "CountryCode", "Location",
// "LocationShown", "LocationCreated", "Sublocation".
const QSet<QString> &locationNames();
// Location data: a path containing "GPS", or whose local name (after the first ":", the whole
// path without one) is one of locationNames(), in exact case.
bool isLocationPath(const QString &path);
bool hasLocationMetadata(const QList<MetadataItem> &items);
// Tags describing the pixel layout of one particular encoding; they must not travel with the
// metadata into another picture (a rotated JPEG decoded upright would turn twice).
const QSet<QString> &structuralTags();
// Resolution tags: hidden from listings but kept.
const QSet<QString> &resolutionTags();
// Divisors of the degrees, minutes and seconds of a GPS coordinate.
inline constexpr std::array<double, 3> gpsDivisors = {1, 60, 3600};

// The visible top-level tags in display order: known fields first in their table order, then
// the rest by path. Empty for none.
QList<MetadataItem> metadataItems(const std::optional<ImageMetadata> &metadata);
// The display text of a tag's value: arrays joined with "; ", structures as "key: value"
// entries ordered by key and joined with ", ".
QString metadataValueText(const MetadataTag &tag);
bool isEditableTag(const MetadataTag &tag);
// A known field's title, else the local name with a space before each capital that follows a
// lowercase letter ("exif:ExposureTime" -> "Exposure Time").
QString metadataDisplayName(const QString &path);
MetadataGroup metadataGroupForPath(const QString &path);
// The first non-empty piece of the path split at ":"; empty when there is none.
QString metadataPathPrefix(const QString &path);
// A known field's path when the name is one of their titles (any letter case), else
// "kvp:" + the sanitized name when that starts with a letter; none otherwise.
std::optional<QString> customFieldPath(const QString &typedName);
// Only the ASCII letters, digits, "_" and "-" of the name, in order.
QString sanitizeFieldName(const QString &typedName);

// Sets `text` at `path` on a copy of the metadata (new metadata when none). None when the
// value does not fit the field (an unusable GPS coordinate, a list with no entries) or the
// path cannot be set.
std::optional<ImageMetadata> setMetadataValue(const QString &text, const QString &path,
                                              const std::optional<ImageMetadata> &metadata);
// None when nothing is left.
std::optional<ImageMetadata> removeMetadataTag(const QString &path,
                                               const std::optional<ImageMetadata> &metadata);
// Without every GPS tag and every tag whose local name names a place; none when nothing is left.
std::optional<ImageMetadata> stripLocationTags(const std::optional<ImageMetadata> &metadata);
// Without the structural tags; none when nothing is left.
std::optional<ImageMetadata> removeStructuralTags(const ImageMetadata &metadata);

// Signed decimal degrees (or text already in XMP form "37,46.5N") to the XMP coordinate form
// "37,46.500000N"; none for text that is no number or out of range.
std::optional<QString> gpsTextToXMP(const QString &text, bool isLatitude);
// XMP coordinate text to signed decimal degrees with six decimals ("37.775000"); none when the
// text is not in that form.
std::optional<QString> gpsDisplayText(const QString &text);
