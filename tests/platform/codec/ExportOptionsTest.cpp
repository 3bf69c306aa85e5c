/*
 * Follows a picture and its metadata on the way to an exported file. metadataForPolicy picks the
 * tags to write, prepareForExport settles size, transparency and background, and encodePicture
 * turns the outcome into bytes. The tests judge the prepared image directly, or read the bytes
 * with exiv2, exiftool, djpeg or decodePicture, so a mistake shared by the export steps still
 * shows in the file. Each export test starts from default options with the type set and then
 * changes just the fields it is about.
 */
#include "platform/codec/ExportOptions.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "EncodeFixtures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace EncodeFixtures;

namespace {

// The fields other than the type keep their defaults. Tests rely on those defaults meaning the
// source's own size and, for PNG, transparency kept: the same-size test sets nothing more and
// expects its image back.
ExportOptions options(const QString &type)
{
    ExportOptions o;
    o.type = type;
    return o;
}

// Opaque red with a see-through left half.
QImage halfClear(int width, int height)
{
    QImage image = TestImages::filled(width, height, Qt::red);
    QPainter painter(&image);
    // Clear mode sets the covered pixels to fully transparent. Under the painter's default mode,
    // painting with a transparent colour would leave the red as it was. For a width of 10 the fill
    // covers columns 0 to 4, and 5 to 9 stay red.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(0, 0, width / 2, height, Qt::transparent);
    return image;
}

} // namespace

TEST(MetadataPolicy, RawValuesAndCases)
{
    EXPECT_EQ(allCases<MetadataPolicy>(),
              (QList<MetadataPolicy>{MetadataPolicy::keep, MetadataPolicy::removeLocation, MetadataPolicy::strip}));
    for (MetadataPolicy policy : allCases<MetadataPolicy>())
        EXPECT_EQ(metadataPolicyFromRawValue(rawValue(policy)), policy);
    // The number itself is pinned, because the round trip above would still pass if the cases
    // swapped their raw values.
    EXPECT_EQ(rawValue(MetadataPolicy::removeLocation), 1);
    // -1 and 3 lie just outside the three cases; a number without a case must give nothing, not
    // the nearest policy.
    for (int other : {-1, 3, 100})
        EXPECT_FALSE(metadataPolicyFromRawValue(other).has_value());
}

TEST(MetadataPolicy, StripPoliciesLeaveNoLocationInTheFile)
{
    const ImageMetadata withPlace = titled(QStringLiteral("Pier"), true);
    const struct {
        const char *name;
        MetadataPolicy policy;
        std::optional<ImageMetadata> metadata;
        bool titleWritten;
        bool gpsWritten;
    } cases[] = {
        {"keep", MetadataPolicy::keep, withPlace, true, true},
        {"remove location", MetadataPolicy::removeLocation, withPlace, true, false},
        {"remove location, GPS only", MetadataPolicy::removeLocation, gpsOnly(), false, false},
        {"strip", MetadataPolicy::strip, withPlace, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImageMetadata> chosen = metadataForPolicy(c.policy, c.metadata);
        // When neither a title nor a position is left, the policy must return no metadata at all,
        // not an empty set. The row with GPS only reaches this by removal: its tags go and nothing
        // remains.
        EXPECT_EQ(chosen.has_value(), c.titleWritten || c.gpsWritten);
        for (const QString &type : {PictureType::jpeg(), PictureType::png(), PictureType::tiff(), PictureType::heic(),
                                    PictureType::gif()}) {
            SCOPED_TRACE(type.toStdString());
            // exiv2 0.27 reads no HEIC or GIF metadata; exiftool reads all five.
            const bool exiv2Reads = type == PictureType::jpeg() || type == PictureType::png() || type == PictureType::tiff();
            const Result<QByteArray> bytes = encodePicture({TimedImage{TestImages::filled(8, 8, Qt::gray), 0.1}}, 0, type,
                                                           chosen, 0.92);
            ASSERT_TRUE(bytes);
            const QString path = saveBytes(QStringLiteral("policy"), *bytes);
            // For HEIC and GIF exiv2 is not run and its output stays empty, so the emptiness check
            // further down rests on exiftool alone for those two.
            const QByteArray exiv2 = exiv2Reads ? tool(QStringLiteral("exiv2"), {QStringLiteral("-PEXIkv"), path}) : QByteArray();
            // -a lists repeated tags too, so a copy left in a second block is not hidden behind
            // the first. -G1 puts the group name before each tag, which the checks for [GPS] and
            // [ExifIFD] need.
            const QByteArray exiftool = tool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"),
                                                                          QStringLiteral("-XMP:all"), QStringLiteral("-EXIF:all"),
                                                                          QStringLiteral("-IPTC:all"), path});
            if (exiv2Reads) {
                EXPECT_EQ(exiv2.contains("Pier"), c.titleWritten) << exiv2.toStdString();
                EXPECT_EQ(exiv2.contains("GPS"), c.gpsWritten) << exiv2.toStdString();
            }
            EXPECT_EQ(exiftool.contains("Pier"), c.titleWritten) << exiftool.toStdString();
            EXPECT_EQ(exiftool.contains("GPS"), c.gpsWritten) << exiftool.toStdString();
            // Where the format keeps an EXIF block, the position is in its GPS directory as well.
            const bool keepsExif = type == PictureType::jpeg() || type == PictureType::tiff() || type == PictureType::heic();
            // A position held in XMP is listed under an XMP group, so PNG and GIF can show GPS
            // tags without this heading.
            EXPECT_EQ(exiftool.contains("[GPS]"), c.gpsWritten && keepsExif) << exiftool.toStdString();
            if (!c.titleWritten && !c.gpsWritten) {
                // A TIFF always lists its own layout tags.
                if (type != PictureType::tiff()) {
                    EXPECT_TRUE(exiv2.trimmed().isEmpty()) << exiv2.toStdString();
                    EXPECT_TRUE(exiftool.trimmed().isEmpty()) << exiftool.toStdString();
                } else {
                    EXPECT_FALSE(exiftool.contains("[ExifIFD]")) << exiftool.toStdString();
                }
                // Searching the raw bytes also catches an uncompressed XMP packet that the tools
                // would not list.
                EXPECT_FALSE(bytes->contains("xmpmeta"));
            }
        }
    }
    // The metadata handed in is left as it was.
    EXPECT_TRUE(withPlace.hasTag(QStringLiteral("exif:GPSLatitude")));
}

TEST(PrepareForExport, SameSizeWithTransparencyKeptIsTheSameImage)
{
    const QImage image = halfClear(10, 6);
    const QImage prepared = prepareForExport(image, options(PictureType::png()));
    // Equal cache keys mean that both QImages share the same pixel data, which is stricter than
    // equal pixels: a copy or a format conversion would fail here.
    EXPECT_EQ(prepared.cacheKey(), image.cacheKey());
}

TEST(PrepareForExport, TransparencyIsKeptOnlyWhereAsked)
{
    const QImage image = halfClear(10, 6);
    const struct {
        const char *name;
        QString type;
        bool transparent;
        // JPEG and BMP ask for transparency in their rows and must still come out filled; PNG
        // loses it only because its second row does not ask.
        bool keepsAlpha;
    } cases[] = {
        {"png kept", PictureType::png(), true, true},
        {"tiff kept", PictureType::tiff(), true, true},
        {"gif kept", PictureType::gif(), true, true},
        {"png filled", PictureType::png(), false, false},
        {"jpeg", PictureType::jpeg(), true, false},
        {"bmp", PictureType::bmp(), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions o = options(c.type);
        o.transparent = c.transparent;
        o.width = 20;  // a new size, so nothing comes back unchanged
        o.height = 12;
        o.background = QColor(0, 0, 255, 128);
        const QImage prepared = prepareForExport(image, o);
        ASSERT_EQ(prepared.size(), QSize(20, 12));
        EXPECT_EQ(prepared.format(), QImage::Format_RGBA8888_Premultiplied);
        // Doubled to 20 columns, the seam lies at x = 10. Columns 2 and 17 are far enough from it
        // that smoothing cannot mix the two halves into the samples.
        const QColor left = TestImages::pixel(prepared, 2, 6);
        if (c.keepsAlpha)
            EXPECT_EQ(left.alpha(), 0);
        else
            EXPECT_EQ(left, QColor(0, 0, 255));  // the background made opaque
        EXPECT_EQ(TestImages::pixel(prepared, 17, 6), QColor(Qt::red));
    }
}

TEST(PrepareForExport, JpegOfASeeThroughPictureShowsTheOpaqueBackground)
{
    ExportOptions o = options(PictureType::jpeg());
    o.background = QColor(0, 0, 255, 128);
    const QImage prepared = prepareForExport(halfClear(32, 16), o);
    const Result<QByteArray> bytes = encodePicture({TimedImage{prepared, 0.1}}, 0, o.type, std::nullopt, 0.95);
    ASSERT_TRUE(bytes);
    // djpeg is a decoder of its own, and -pnm makes it write a colour picture as PPM, which Qt
    // reads without further loss.
    const QImage fromDjpeg = QImage::fromData(
        tool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), saveBytes(QStringLiteral("filled.jpg"), *bytes)}), "PPM");
    ASSERT_EQ(fromDjpeg.size(), QSize(32, 16));
    const QColor left = fromDjpeg.pixelColor(4, 8);
    // JPEG is lossy, hence the margin of 6. The seam at x = 16 falls on a block boundary, and the
    // samples at 4 and 28 keep well away from it.
    EXPECT_NEAR(left.red(), 0, 6);
    EXPECT_NEAR(left.green(), 0, 6);
    EXPECT_NEAR(left.blue(), 255, 6);
    const QColor right = fromDjpeg.pixelColor(28, 8);
    EXPECT_NEAR(right.red(), 255, 6);
    EXPECT_NEAR(right.blue(), 0, 6);
}

TEST(PrepareForExport, HalfSizeWithoutSmoothingKeepsHardPixelEdges)
{
    const QImage stripes = TestImages::stripes(16, 8, 1);  // one-pixel black and white columns
    ExportOptions o = options(PictureType::png());
    o.width = 8;
    o.height = 4;
    // Halving 16 columns to 8 puts one black and one white column under each target pixel.
    // Smoothing averages them to about (0 + 255) / 2, so 128 within 2; without it one of the two
    // is picked, and any grey in between is an error.
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        o.smooth = smooth;
        const QImage prepared = prepareForExport(stripes, o);
        ASSERT_EQ(prepared.size(), QSize(8, 4));
        const Result<QByteArray> bytes = encodePicture({TimedImage{prepared, 0.1}}, 0, o.type, std::nullopt, 0.92);
        ASSERT_TRUE(bytes);
        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const int grey = TestImages::pixel(decoded->frames.first().image, x, y).red();
                if (smooth)
                    EXPECT_NEAR(grey, 128, 2) << x << "," << y;
                else
                    EXPECT_TRUE(grey == 0 || grey == 255) << x << "," << y << ": " << grey;
            }
    }
}

TEST(PrepareForExport, SizesNoImageCanHoldGiveANullImage)
{
    ExportOptions o = options(PictureType::png());
    o.width = 0;
    EXPECT_TRUE(prepareForExport(halfClear(4, 4), o).isNull());
    o.width = -3;
    EXPECT_TRUE(prepareForExport(halfClear(4, 4), o).isNull());
    // The width is still -3 here, so the encoder receives a null image and has to answer with an
    // error instead of bytes.
    const Result<QByteArray> bytes = encodePicture({TimedImage{prepareForExport(halfClear(4, 4), o), 0.1}}, 0, o.type,
                                                   std::nullopt, 0.92);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().code, ErrorCode::fileWriteUnknown);
}
