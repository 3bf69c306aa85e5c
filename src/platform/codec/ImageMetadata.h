#pragma once

#include "platform/codec/MetadataTag.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Exiv2 {
class XmpData;
}

// A picture's XMP metadata: an immutable value, cheap to copy (the data is shared and never
// changed once built). Operations that "change" metadata build a new value from a copy of the
// data. "No metadata" is std::optional<ImageMetadata>{} everywhere; an ImageMetadata coming out
// of any of our operations holds at least one top-level tag.
//
// Top-level tags are addressed by path, "prefix:LocalName" (e.g. "dc:title",
// "Iptc4xmpCore:Location", "kvp:Mood"); the prefixes are the usual XMP ones.
//
// Nothing here throws: every failure of the underlying library becomes "none" or an empty result.
class ImageMetadata {
public:
    // Parses a serialized XMP packet (with or without the <?xpacket?> wrapper). None when the
    // bytes are not XMP or hold no tag.
    static std::optional<ImageMetadata> fromXmpPacket(const QByteArray &packet);

    // Wraps library data (codec internals only). None when the data holds no tag.
    static std::optional<ImageMetadata> fromXmpData(const Exiv2::XmpData &data);

    // The serialized packet: UTF-8 <x:xmpmeta>…</x:xmpmeta> without the <?xpacket?> wrapper or
    // padding. Empty only if the library refused to serialize.
    QByteArray toXmpPacket() const;

    // The paths of the top-level tags, in stored order.
    QStringList topLevelPaths() const;
    bool hasTag(const QString &path) const;

    // The top-level tags with their values, in stored order.
    std::vector<MetadataTag> topLevelTags() const;
    // The top-level tag at `path`; none when there is no such tag.
    std::optional<MetadataTag> tag(const QString &path) const;

    // Read-only access to the underlying data (codec internals only).
    const Exiv2::XmpData &xmpData() const;

    // Same tags with the same values (order of tags does not matter).
    bool operator==(const ImageMetadata &other) const;

private:
    explicit ImageMetadata(std::shared_ptr<const Exiv2::XmpData> data);
    std::shared_ptr<const Exiv2::XmpData> data_;
};
