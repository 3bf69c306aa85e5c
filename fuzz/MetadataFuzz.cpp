// Hostile bytes into the metadata readers: picture files and XMP packets must give metadata or
// none, never a crash, and the operations must work on whatever metadata comes out.
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto &metadata : {readPictureMetadata(bytes), ImageMetadata::fromXmpPacket(bytes)}) {
        if (!metadata)
            continue;
        (void)metadataItems(metadata);
        (void)stripLocationTags(removeStructuralTags(*metadata));
        (void)setMetadataValue(QStringLiteral("a; b"), QStringLiteral("dc:subject"), metadata);
        const QByteArray packet = metadata->toXmpPacket();
        if (!packet.isEmpty())
            (void)ImageMetadata::fromXmpPacket(packet);
    }
    return 0;
}
