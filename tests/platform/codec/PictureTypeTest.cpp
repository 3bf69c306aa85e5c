/*
 * Pins down how type identifiers map to the writable lists, file extensions, titles and content
 * types. The expected values are mostly spelled out as literals, so a change in the tables or in
 * their order shows up here. The tests also fix the fallbacks: identifier lookups settle on PNG
 * for an unknown name, while a lookup by extension gives nothing.
 */
#include "platform/codec/PictureType.h"

#include <gtest/gtest.h>

TEST(PictureType, WritableListsInMenuOrder)
{
    // Comes before first(), which must not be called on an empty list.
    ASSERT_EQ(writableTypes().size(), 7);
    EXPECT_EQ(writableTypes().first(), QStringLiteral("com.lowmarsh.kolvane.layers"));
    EXPECT_EQ(writableTypes(),
              (QStringList{"com.lowmarsh.kolvane.layers", "public.png", "public.jpeg", "public.heic",
                           "public.tiff", "com.compuserve.gif", "com.microsoft.bmp"}));
    ASSERT_EQ(flatWritableTypes().size(), 6);
    EXPECT_EQ(flatWritableTypes().first(), QStringLiteral("public.png"));
    // The flat list is the writable one without its first entry, the layer package, in the same
    // order.
    EXPECT_EQ(flatWritableTypes(), writableTypes().mid(1));
}

TEST(PictureType, ExtensionsAndTitles)
{
    struct Case {
        const char *identifier;
        const char *extension;
        const char *title;
    };
    const Case cases[] = {
        {"com.lowmarsh.kolvane.layers", "kvp", "Kolvane Package (.kvp)"},
        {"public.png", "png", "PNG"},
        {"public.jpeg", "jpg", "JPEG"},
        {"public.tiff", "tiff", "TIFF"},
        {"public.heic", "heic", "HEIC"},
        {"com.compuserve.gif", "gif", "GIF"},
        {"com.microsoft.bmp", "bmp", "BMP"},
        {"org.webmproject.webp", "webp", "WebP image"},
        {"public.image", "png", "image"},  // known, but without an extension
        {"org.example.unknown", "png", "org.example.unknown"},
        {"", "png", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        // A type without an extension of its own, or an unknown one, falls back to "png".
        EXPECT_EQ(fileExtensionForType(QString::fromLatin1(c.identifier)), QString::fromLatin1(c.extension));
        // An unknown identifier is its own title, so it is still shown as something.
        EXPECT_EQ(typeTitle(QString::fromLatin1(c.identifier)), QString::fromUtf8(c.title));
    }
}

TEST(PictureType, ContentTypes)
{
    // Agrees with the "png" extension that the same unknown identifier gets above.
    EXPECT_EQ(contentTypeForIdentifier(QStringLiteral("org.example.unknown")).identifier,
              QStringLiteral("public.png"));
    const ContentType package = contentTypeForIdentifier(PictureType::layerPackage());
    EXPECT_EQ(package.identifier, PictureType::layerPackage());
    // Without parents the package conforms to no image type, which keeps it apart from ordinary
    // pictures.
    EXPECT_TRUE(package.parents.isEmpty());
    EXPECT_EQ(package.preferredExtension, QStringLiteral("kvp"));
    EXPECT_FALSE(package.conformsTo(QStringLiteral("public.image")));

    const ContentType jpeg = contentTypeForIdentifier(PictureType::jpeg());
    EXPECT_EQ(jpeg.preferredExtension, QStringLiteral("jpeg"));  // the table's own; files use "jpg"
    EXPECT_TRUE(jpeg.conformsTo(QStringLiteral("public.image")));
    EXPECT_TRUE(jpeg.conformsTo(QStringLiteral("public.data")));
    EXPECT_FALSE(jpeg.conformsTo(QStringLiteral("public.movie")));
    EXPECT_TRUE(contentTypeForIdentifier(PictureType::dng()).conformsTo(QStringLiteral("public.camera-raw-image")));

    // The upper-case spelling must match too.
    EXPECT_EQ(ContentType::fromExtension(QStringLiteral("TIF"))->identifier, PictureType::tiff());
    EXPECT_EQ(ContentType::fromExtension(QStringLiteral("jpg"))->identifier, PictureType::jpeg());
    EXPECT_EQ(ContentType::fromMimeType(QStringLiteral("image/gif"))->identifier, PictureType::gif());
    // No PNG fallback here: an unknown extension gives an empty result.
    EXPECT_FALSE(ContentType::fromExtension(QStringLiteral("xyz")));
}
