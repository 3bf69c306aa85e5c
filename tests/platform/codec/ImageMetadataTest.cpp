/*
 * Checks that ImageMetadata survives the trip from an XMP packet and back. A hand-written packet
 * is parsed, serialised and parsed again, and equality decides whether anything was lost. Packets
 * that are broken or carry no properties must give no value.
 */
#include "platform/codec/ImageMetadata.h"

#include <gtest/gtest.h>

namespace {

// Holds a property written as an attribute, a language alternative and an ordered list, so the
// round trip covers three shapes of XMP value.
const QByteArray titledPacket = QByteArrayLiteral(
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Bay</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq></dc:creator>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>");

TEST(ImageMetadata, PacketRoundTripKeepsTagsAndEquality)
{
    const auto metadata = ImageMetadata::fromXmpPacket(titledPacket);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->topLevelPaths(),
              (QStringList{QStringLiteral("xmp:Rating"), QStringLiteral("dc:title"),
                           QStringLiteral("dc:creator")}));

    const QByteArray packet = metadata->toXmpPacket();
    ASSERT_FALSE(packet.isEmpty());
    const auto again = ImageMetadata::fromXmpPacket(packet);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *metadata);

    // One changed list entry must break equality; otherwise the comparison above would prove
    // little.
    QByteArray changed = titledPacket;
    changed.replace("Bo", "Bea");
    EXPECT_NE(*ImageMetadata::fromXmpPacket(changed), *metadata);
}

TEST(ImageMetadata, UnparsableOrEmptyPacketsGiveNone)
{
    // The last packet is well-formed XML but has no properties, and that counts as none too.
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("   "), QByteArray("not xml at all <<<"),
          QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF"),
          QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                     "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>")}) {
        EXPECT_FALSE(ImageMetadata::fromXmpPacket(bytes)) << bytes.constData();
    }
}

}  // namespace
