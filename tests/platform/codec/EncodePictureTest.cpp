/*
 * Encodes generated pictures in each writable type and checks the results with command-line tools,
 * Qt and our own decoder. Most tests loop over a table of types with limits suited to each format:
 * exact for lossless ones, a bounded difference for the others. Further tests cover alpha,
 * metadata, rejected input and calls from several threads. They need the external programs to be
 * installed, since a program that cannot start counts as a test failure.
 */
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "EncodeFixtures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <thread>
#include <vector>

using namespace EncodeFixtures;

namespace {

// Soft colour areas that lossy codecs keep closely, plus hard quadrant edges that show a flip.
QImage photo(int width, int height)
{
    // Red rises from left to right, green from top to bottom, and blue jumps from 60 to 180 at
    // half the width. At width 37 the jump is at x = 18. Every pixel is opaque, although the
    // format has an alpha channel.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(40 + 160 * x / width, 60 + 120 * y / height, x < width / 2 ? 60 : 180));
    return image;
}

// The limits apply to the first decoded frame: no single channel value may be off by more than
// largest, and the average over all channels may not exceed mean.
struct TypeCase {
    const char *name;
    QString type;
    const char *extension;
    int largest;   // per-channel difference our decoder may see
    double mean;
};

// PNG, TIFF and BMP must return every pixel exactly, hence the zeros. GIF is limited by its
// palette: the 37 by 23 picture has 851 different colours, and one table holds 256.
std::vector<TypeCase> typeCases()
{
    return {
        {"png", PictureType::png(), "png", 0, 0},
        {"jpeg", PictureType::jpeg(), "jpg", 60, 3},
        {"heic", PictureType::heic(), "heic", 60, 4},
        {"tiff", PictureType::tiff(), "tif", 0, 0},
        {"gif", PictureType::gif(), "gif", 40, 4},
        {"bmp", PictureType::bmp(), "bmp", 0, 0},
    };
}

// encodePicture takes a list even for a still picture. The delay merely fills the field, since a
// lone GIF or PNG frame is written without timing.
QList<TimedImage> still(const QImage &image)
{
    return {TimedImage{image, 0.1}};
}

} // namespace

TEST(EncodePicture, EveryWritableTypeOpensInTheDebianToolsAndReadsBack)
{
    // An odd width gives rows of 37 * 3 = 111 bytes, which is no multiple of four, so mistakes in
    // row padding would show as skewed pixels.
    const QImage first = photo(37, 23);
    // The mirror image puts the blue jump the other way round. Returning the wrong frame first
    // would be off by 120 in blue, beyond every limit in the table.
    const QImage second = first.mirrored(true, false);
    for (const TypeCase &c : typeCases()) {
        SCOPED_TRACE(c.name);
        // All types get two images. Those that cannot animate must keep the first and succeed, not
        // report an error.
        const Result<QByteArray> bytes = encodePicture({{first, 0.1}, {second, 0.2}}, 0, c.type, std::nullopt, 0.92);
        ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
        // The type is recognised from the bytes alone, so an encoder that wrote another format
        // would be caught before any tool runs.
        EXPECT_EQ(PictureType::identifierForBytes(*bytes), c.type);
        const QString path = saveBytes(QStringLiteral("picture.") + QLatin1String(c.extension), *bytes);

        const bool animatable = c.type == PictureType::png() || c.type == PictureType::gif();
        const Identified seen = identify(path);
        EXPECT_EQ(seen.width, 37);
        EXPECT_EQ(seen.height, 23);
        // ImageMagick reads animated PNG only through ffmpeg; the animation tests count them.
        EXPECT_EQ(seen.frames, c.type == PictureType::gif() ? 2 : 1);

        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
        EXPECT_EQ(decoded->frames.size(), animatable ? 2 : 1);
        const Difference d = difference(decoded->frames.first().image, first);
        EXPECT_LE(d.largest, c.largest);
        EXPECT_LE(d.mean, c.mean);
        // Nothing but the layout tags a TIFF reader reports of any TIFF file.
        if (decoded->metadata) {
            for (const QString &path : decoded->metadata->topLevelPaths())
                EXPECT_TRUE(path.startsWith(QStringLiteral("tiff:"))) << path.toStdString();
        }
    }
}

TEST(EncodePicture, JpegAndHeicOpenInTheirReferenceDecoders)
{
    // Neither 41 nor 29 is a multiple of 8 or 16, so the codecs have to pad their blocks. The
    // exact size must still come back.
    const QImage image = photo(41, 29);
    const QString folder = TestImages::freshFolder(QStringLiteral("reference"));

    const Result<QByteArray> jpeg = encodePicture(still(image), 0, PictureType::jpeg(), std::nullopt, 0.9);
    ASSERT_TRUE(jpeg);
    // djpeg writes the picture to standard output as PPM, which Qt reads straight from memory.
    const QByteArray ppm = tool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), saveBytes(QStringLiteral("a.jpg"), *jpeg)});
    const QImage fromDjpeg = QImage::fromData(ppm, "PPM");
    ASSERT_EQ(fromDjpeg.size(), QSize(41, 29));
    EXPECT_LE(difference(fromDjpeg, image).mean, 3);

    const Result<QByteArray> heic = encodePicture(still(image), 0, PictureType::heic(), std::nullopt, 0.9);
    ASSERT_TRUE(heic) << heic.error().message.toStdString();
    const QString png = folder + QStringLiteral("/from-heic.png");
    // The output text is of no interest. If the conversion fails, tool records it, and the size
    // check below stops the test.
    tool(QStringLiteral("heif-convert"), {saveBytes(QStringLiteral("a.heic"), *heic), png});
    const QImage fromHeif(png);
    ASSERT_EQ(fromHeif.size(), QSize(41, 29));
    EXPECT_LE(difference(fromHeif, image).mean, 4);
}

TEST(EncodePicture, HalfAlphaKeepsItsColourInFilesWithStraightAlpha)
{
    // Premultiplied in memory: written as is, 50 % alpha would darken by half on every trip.
    QImage image(16, 16, QImage::Format_RGBA8888_Premultiplied);
    // In memory the red value is about 250 * 128 / 255 = 125. A file that contained 125 would miss
    // the expected 250 by far more than any tolerance below.
    image.fill(QColor(250, 120, 20, 128));
    // An opaque row makes the picture mix full and half alpha. The probes at (8, 8) are well away
    // from it.
    for (int x = 0; x < 16; ++x)
        image.setPixelColor(x, 0, QColor(30, 200, 90));
    // Even the lossless types need a tolerance of 1: red is stored as 125, and 125 * 255 / 128
    // gives back 249, not 250.
    const struct {
        const char *name;
        QString type;
        const char *extension;
        int tolerance;
    } cases[] = {
        {"png", PictureType::png(), "png", 1},
        {"tiff", PictureType::tiff(), "tif", 1},
        {"heic", PictureType::heic(), "heic", 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> bytes = encodePicture(still(image), 0, c.type, std::nullopt, 0.95);
        ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
        const QString path = saveBytes(QStringLiteral("alpha.") + QLatin1String(c.extension), *bytes);
        // ImageMagick 6 drops the alpha of HEIC files; libheif's own converter keeps it.
        QString readable = path;
        if (c.type == PictureType::heic()) {
            readable = path + QStringLiteral(".png");
            tool(QStringLiteral("heif-convert"), {path, readable});
        }
        const QByteArray rgba = magickRgba(readable);
        ASSERT_EQ(rgba.size(), 16 * 16 * 4);
        // Pixel (8, 8) is number 136, so its four bytes start at 544.
        const qsizetype middle = (8 * 16 + 8) * 4;
        EXPECT_NEAR(uchar(rgba[middle + 0]), 250, c.tolerance);
        EXPECT_NEAR(uchar(rgba[middle + 1]), 120, c.tolerance);
        EXPECT_NEAR(uchar(rgba[middle + 2]), 20, c.tolerance);
        EXPECT_NEAR(uchar(rgba[middle + 3]), 128, c.tolerance);

        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded);
        const QColor back = TestImages::pixel(decoded->frames.first().image, 8, 8);
        // Another pass through premultiplied 8-bit values can cost more precision: at alpha 128,
        // one stored step is about two steps of straight colour. Alpha itself is not scaled and
        // gets no extra room.
        EXPECT_NEAR(back.red(), 250, c.tolerance + 2);
        EXPECT_NEAR(back.green(), 120, c.tolerance + 2);
        EXPECT_NEAR(back.alpha(), 128, c.tolerance);
    }
}

TEST(EncodePicture, TiffIsLzwCompressed)
{
    const Result<QByteArray> bytes = encodePicture(still(photo(20, 10)), 0, PictureType::tiff(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes);
    // tiffinfo prints the tags of the file, so this checks the compression recorded there and not
    // merely that the file became smaller.
    const QString info = QString::fromUtf8(tool(QStringLiteral("tiffinfo"), {saveBytes(QStringLiteral("a.tif"), *bytes)}));
    EXPECT_TRUE(info.contains(QStringLiteral("Compression Scheme: LZW"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Image Width: 20 Image Length: 10"))) << info.toStdString();
}

TEST(EncodePicture, OpaquePicturesWriteNoAlphaChannel)
{
    // The image format has alpha but no pixel uses it, so the encoder has to decide by the pixels
    // and not by the format.
    const QImage opaque = photo(8, 8);
    for (const QString &type : {PictureType::png(), PictureType::tiff()}) {
        SCOPED_TRACE(type.toStdString());
        const Result<QByteArray> bytes = encodePicture(still(opaque), 0, type, std::nullopt, 0.92);
        ASSERT_TRUE(bytes);
        const QByteArray channels = tool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[channels]"),
                                                                     saveBytes(QStringLiteral("opaque"), *bytes)});
        // With an alpha channel ImageMagick would report "srgba".
        EXPECT_EQ(channels, "srgb");
    }
}

TEST(EncodePicture, MetadataGoesIntoEveryTypeThatCarriesIt)
{
    const ImageMetadata metadata = titled(QStringLiteral("Harbour"), false);
    // exiftool reads the title from all five types and is therefore asked every time. The two
    // flags switch off the readers that do not support a type.
    const struct {
        const char *name;
        QString type;
        const char *extension;
        bool exiv2Reads;    // exiv2 0.27 reads no HEIC or GIF metadata
        bool decoderReads;  // our decoder reads no GIF metadata
    } cases[] = {
        {"jpeg", PictureType::jpeg(), "jpg", true, true},
        {"png", PictureType::png(), "png", true, true},
        {"tiff", PictureType::tiff(), "tif", true, true},
        {"heic", PictureType::heic(), "heic", false, true},
        {"gif", PictureType::gif(), "gif", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> bytes = encodePicture(still(photo(12, 9)), 0, c.type, metadata, 0.92);
        ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
        const QString path = saveBytes(QStringLiteral("meta.") + QLatin1String(c.extension), *bytes);
        // -s3 prints the bare value without the tag name, so the output can be compared directly.
        EXPECT_EQ(tool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-dc:Title"), path}).trimmed(),
                  "Harbour");
        if (c.exiv2Reads) {
            const QByteArray listing = tool(QStringLiteral("exiv2"), {QStringLiteral("-PXkv"), path});
            EXPECT_TRUE(listing.contains("Xmp.dc.title")) << listing.toStdString();
            EXPECT_TRUE(listing.contains("Harbour")) << listing.toStdString();
        }
        // Adding metadata rewrites parts of the file, so the picture itself must still open
        // afterwards.
        EXPECT_EQ(identify(path).width, 12);
        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded);
        if (c.decoderReads) {
            ASSERT_TRUE(decoded->metadata.has_value());
            EXPECT_TRUE(decoded->metadata->hasTag(QStringLiteral("dc:title")));
        }
    }
}

// Metadata that BMP cannot hold is dropped without an error. The title and the XMP wrapper are
// searched for in the raw bytes, so text left anywhere in the file would be found.
TEST(EncodePicture, BmpCarriesNoMetadataEvenWhenGivenSome)
{
    const Result<QByteArray> bytes = encodePicture(still(photo(10, 6)), 0, PictureType::bmp(),
                                                   titled(QStringLiteral("Harbour"), true), 0.92);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains("xmpmeta"));
    EXPECT_FALSE(bytes->contains("Harbour"));
    const QString path = saveBytes(QStringLiteral("a.bmp"), *bytes);
    EXPECT_TRUE(tool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP:all"), path}).trimmed().isEmpty());
    EXPECT_EQ(QImage(path).size(), QSize(10, 6));
    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->metadata.has_value());
}

TEST(EncodePicture, OnlyTheFirstImageCarriesMetadata)
{
    const Result<QByteArray> bytes = encodePicture({{photo(6, 6), 0.1}, {photo(6, 6), 0.1}, {photo(6, 6), 0.1}}, 0,
                                                   PictureType::gif(), titled(QStringLiteral("Harbour"), false), 0.92);
    ASSERT_TRUE(bytes);
    // This is the identifier of GIF's XMP application block, so its count is the number of
    // metadata blocks. The title is counted separately to catch a copy stored in some other way.
    EXPECT_EQ(bytes->count("XMP DataXMP"), 1);
    EXPECT_EQ(bytes->count("Harbour"), 1);
    const GifLayout layout = gifLayout(*bytes);
    EXPECT_TRUE(layout.wellFormed);
    EXPECT_TRUE(layout.hasXmp);
    // One entry per image: the walker got past the metadata block and still found all three
    // frames.
    EXPECT_EQ(layout.delays.size(), 3);

    const Result<QByteArray> apng = encodePicture({{photo(6, 6), 0.1}, {photo(6, 6), 0.1}}, 0, PictureType::png(),
                                                  titled(QStringLiteral("Harbour"), false), 0.92);
    ASSERT_TRUE(apng);
    // Counting works because the packet is stored as plain text; in a compressed chunk the title
    // would not be found.
    EXPECT_EQ(apng->count("Harbour"), 1);
    const Result<DecodedPicture> decoded = decodePicture(*apng);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames.size(), 2);  // the metadata writer kept the animation chunks
    EXPECT_TRUE(decoded->metadata.has_value());
}

TEST(EncodePicture, UnwritableTypesAndMissingImagesFailAsWriteErrors)
{
    const QList<TimedImage> image = still(photo(4, 4));
    // Each row has one thing wrong. In the last, the first image is valid and only the second is
    // null, so checking the first frame alone would not be enough.
    const struct {
        const char *name;
        QList<TimedImage> images;
        QString type;
    } cases[] = {
        {"webp", image, PictureType::webp()},
        {"layer package", image, PictureType::layerPackage()},
        {"unknown", image, QStringLiteral("public.image")},
        {"empty type", image, QString()},
        {"no images", {}, PictureType::png()},
        {"null image", {TimedImage{QImage(), 0.1}}, PictureType::jpeg()},
        {"null later frame", {image.first(), TimedImage{QImage(), 0.1}}, PictureType::gif()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> bytes = encodePicture(c.images, 0, c.type, std::nullopt, 0.92);
        // ASSERT matters here: error() may be read only when the result holds no bytes.
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().code, ErrorCode::fileWriteUnknown);
        EXPECT_FALSE(bytes.error().message.isEmpty());
    }
}

TEST(EncodePicture, HeicEncoderAvailabilityMatchesLibheifTools)
{
    // The tool lists encoders under a heading per format, each on a line with "- ". Only the text
    // from the HEIC heading up to the AVIF one is searched, so an AVIF encoder does not count for
    // HEIC. Without a later AVIF heading, the length -1 takes everything to the end.
    const QByteArray encoders = tool(QStringLiteral("heif-enc"), {QStringLiteral("--list-encoders")});
    const qsizetype heic = encoders.indexOf("HEIC encoders:");
    const qsizetype avif = encoders.indexOf("AVIF encoders:");
    const bool listed = heic >= 0 && encoders.mid(heic, avif > heic ? avif - heic : -1).contains("- ");
    EXPECT_EQ(canEncodeHEIC(), listed);
}

TEST(EncodePicture, JpegQualityChangesTheSize)
{
    const QImage image = photo(64, 64);
    const Result<QByteArray> low = encodePicture(still(image), 0, PictureType::jpeg(), std::nullopt, 0.2);
    const Result<QByteArray> high = encodePicture(still(image), 0, PictureType::jpeg(), std::nullopt, 1.0);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    const QString info = QString::fromUtf8(tool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"),
                                                                             saveBytes(QStringLiteral("q.jpg"), *low)}));
    // Quality 0.2 must arrive as 20 on JPEG's scale of 1 to 100. ImageMagick works the number out
    // from the quantisation tables in the file.
    EXPECT_EQ(info, QStringLiteral("20"));
}

TEST(EncodePicture, TypesWithoutAlphaLaySeeThroughPixelsOnBlack)
{
    QImage image(8, 8, QImage::Format_RGBA8888_Premultiplied);
    // Half-covered red on black gives 240 * 128 / 255, about 120, with green at 0. On white, green
    // would be about 127, and with alpha simply dropped red would stay at 240.
    image.fill(QColor(240, 0, 0, 128));
    for (const QString &type : {PictureType::jpeg(), PictureType::bmp()}) {
        SCOPED_TRACE(type.toStdString());
        const Result<QByteArray> bytes = encodePicture(still(image), 0, type, std::nullopt, 1.0);
        ASSERT_TRUE(bytes);
        // The file name has no extension, so ImageMagick must recognise the format by its
        // contents.
        const QByteArray rgba = magickRgba(saveBytes(QStringLiteral("on-black"), *bytes));
        ASSERT_EQ(rgba.size(), 8 * 8 * 4);
        EXPECT_NEAR(uchar(rgba[0]), 120, 4);
        EXPECT_NEAR(uchar(rgba[1]), 0, 4);
        // Without an alpha channel in the file, ImageMagick fills in 255.
        EXPECT_EQ(uchar(rgba[3]), 255);
    }
}

TEST(EncodePicture, EncodesOnSeveralThreadsAtOnce)
{
    // Library state shared between calls (error handlers, metadata toolkit) would show here.
    const QImage image = photo(24, 16);
    const ImageMetadata metadata = titled(QStringLiteral("Harbour"), false);
    const QList<QString> types{PictureType::png(), PictureType::jpeg(), PictureType::tiff(), PictureType::gif(),
                               PictureType::heic()};
    // Each thread counts in its own element and the vector is never resized, so no lock is needed.
    std::vector<int> good(8, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run;
    // everything else is shared by reference and outlives them.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (const QString &type : types) {
                    const Result<QByteArray> bytes = encodePicture({TimedImage{image, 0.1}, TimedImage{image, 0.1}}, 0, type,
                                                                   metadata, 0.9);
                    // A failed call is left out of the count and not reported here, so the checks
                    // stay on the main thread and show up as a total that is too low.
                    if (!bytes)
                        continue;
                    const Result<DecodedPicture> decoded = decodePicture(*bytes);
                    // A round counts only if the picture decodes at its full size and its bytes
                    // contain the title.
                    if (decoded && decoded->frames.first().image.size() == image.size()
                        && bytes->contains("Harbour"))
                        ++good[size_t(t)];
                }
        });
    // All threads must have finished before the counters are read.
    for (std::thread &thread : threads)
        thread.join();
    // Three rounds of five types make 15 successes per thread; the message tells which thread fell
    // short.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(good[size_t(t)], 3 * int(types.size())) << "thread " << t;
}
