/*
 * Forwards parsing, serializing, tag lookup and comparison to the codec engine, so that the Exiv2
 * type can stay incomplete here behind a shared pointer.
 */
#include "platform/codec/ImageMetadata.h"

#include "platform/codec/CodecEngine.h"

// The XMP library is reached through the codec engine: the data is opaque here.

ImageMetadata::ImageMetadata(std::shared_ptr<const Exiv2::XmpData> data) : data_(std::move(data)) {}

std::optional<ImageMetadata> ImageMetadata::fromXmpPacket(const QByteArray &packet)
{
    // Empty or whitespace-only input is answered here, without reaching the engine.
    if (packet.trimmed().isEmpty())
        return std::nullopt;
    return CodecEngine::get().metadataFromXmpPacket(packet);
}

QByteArray ImageMetadata::toXmpPacket() const
{
    return CodecEngine::get().toXmpPacket(*this);
}

QStringList ImageMetadata::topLevelPaths() const
{
    return CodecEngine::get().topLevelPaths(*this);
}

bool ImageMetadata::hasTag(const QString &path) const
{
    // Builds the whole path list for each query; the match is exact and case-sensitive.
    return topLevelPaths().contains(path);
}

std::vector<MetadataTag> ImageMetadata::topLevelTags() const
{
    return CodecEngine::get().topLevelTags(*this);
}

std::optional<MetadataTag> ImageMetadata::tag(const QString &path) const
{
    return CodecEngine::get().tag(*this, path);
}

const Exiv2::XmpData &ImageMetadata::xmpData() const
{
    return *data_;
}

bool ImageMetadata::operator==(const ImageMetadata &other) const
{
    // Copies that share one data object are equal at once; only distinct objects need their
    // contents compared.
    return data_ == other.data_ || CodecEngine::get().sameMetadata(*this, other);
}
