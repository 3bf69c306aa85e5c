/*
 * Checks the picture decoder end to end: each decoding test makes files with ImageMagick,
 * exiftool, Qt or code, passes their bytes to the decoder, and compares pixels, facts, metadata or
 * errors with what went in. Files go by content, not by path, so a misleading name cannot help the
 * decoder. The expected picture is usually the same one the file was made from, with a tolerance
 * where the format loses detail. The command line tools must be installed, since a tool that fails
 * ends the test at its ASSERT. The last test decodes a mix of formats on several threads and
 * compares the results with those of a single thread.
 */
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/ByteCountFormat.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace DecodeFixtures;

namespace {

// ImageMagick operations that store an upright picture so that EXIF orientation o shows it
// upright again (each is the inverse of what the orientation asks a viewer to do).
const char *storingOperation(int orientation)
{
    // Orientation 1 needs no change, so it falls to the default and gives null. The three
    // rotations share one operation name and differ only in the angle added by storingArguments.
    switch (orientation) {
    case 2: return "-flop";
    case 3: return "-rotate";  // 180
    case 4: return "-flip";
    case 5: return "-transpose";
    case 6: return "-rotate";  // -90
    case 7: return "-transverse";
    case 8: return "-rotate";  // 90
    default: return nullptr;
    }
}

// Operation and angle are separate entries because the tool receives the list as it stands, with
// no shell to split it. Orientation 6 gives "-rotate", "-90"; orientation 5 gives "-transpose"
// alone; orientation 1 gives an empty list, so the picture is stored as it is.
QStringList storingArguments(int orientation)
{
    const char *op = storingOperation(orientation);
    if (!op)
        return {};
    QStringList args{QString::fromLatin1(op)};
    if (orientation == 3)
        args << QStringLiteral("180");
    if (orientation == 6)
        args << QStringLiteral("-90");
    if (orientation == 8)
        args << QStringLiteral("90");
    return args;
}

} // namespace

TEST(PictureDecoder, EveryOrientationDecodesUpright)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("orientation"));
    // The sides differ, so a missing or wrong quarter turn shows in the size as well as in the
    // pixels.
    const QImage upright = TestImages::asymmetric(32, 24);
    const QString source = savePng(folder, QStringLiteral("upright.png"), upright);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const char *format : {"jpg", "tiff"}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << " " << format);
            const QString stored = QStringLiteral("%1/stored-%2.%3").arg(folder).arg(orientation).arg(QLatin1String(format));
            QStringList args{source};
            // Turning can leave a page offset behind in ImageMagick; +repage clears it so that the
            // stored file holds just the pixels.
            args << storingArguments(orientation) << QStringLiteral("+repage");
            // Full quality and unsubsampled color keep the JPEG close enough to the source for the
            // tolerance below to be tight.
            if (QLatin1String(format) == QLatin1String("jpg"))
                args << QStringLiteral("-quality") << QStringLiteral("100") << QStringLiteral("-sampling-factor")
                     << QStringLiteral("1x1");
            args << QStringLiteral("-strip") << stored;
            ASSERT_TRUE(run(QStringLiteral("convert"), args));
            // The tag is written after convert, because -strip would have removed it. With -n
            // exiftool takes the orientation as a number rather than as a description.
            ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                         QStringLiteral("-n"), QStringLiteral("-Orientation=%1").arg(orientation),
                                                         stored}));
            const auto decoded = decodePicture(read(stored));
            ASSERT_TRUE(decoded.has_value());
            ASSERT_EQ(decoded->frames.size(), 1);
            // TIFF must match exactly, while JPEG may be off by up to 24 for its lossy coding. The
            // comparison is with the upright source for all eight orientations, so the decoder has
            // to apply the turn itself.
            EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, upright,
                                               QLatin1String(format) == QLatin1String("jpg") ? 24 : 0));
            EXPECT_EQ(decoded->frames.first().image.format(), QImage::Format_RGBA8888_Premultiplied);
            // The stored (unturned) pixels are what the facts report.
            EXPECT_EQ(fact(*decoded, QStringLiteral("Stored size")),
                      orientation >= 5 ? QStringLiteral("24 \u00D7 32 px") : QStringLiteral("32 \u00D7 24 px"));
        }
    }
}

TEST(PictureDecoder, SniffsTypeFromBytesOnly)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("sniff"));
    const QString png = savePng(folder, QStringLiteral("picture.jpg"), TestImages::asymmetric(8, 8));  // a misleading name
    EXPECT_EQ(PictureType::identifierForBytes(read(png)), PictureType::png());

    const QString tiff = folder + QStringLiteral("/camera.tiff");
    // The name ends in .jpg but the bytes are PNG; convert recognizes the content and writes a
    // real TIFF.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, tiff}));
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-Make=NIKON CORPORATION"),
                                                 QStringLiteral("-Model=NIKON D850"), tiff}));
    // A plain TIFF that names a camera maker is still a TIFF, not a raw.
    EXPECT_EQ(PictureType::identifierForBytes(read(tiff)), PictureType::tiff());
    EXPECT_EQ(PictureType::identifierForBytes(makeDng(64, 48)), PictureType::dng());
    // Empty input and unknown bytes both give an empty identifier rather than a guess.
    EXPECT_EQ(PictureType::identifierForBytes(QByteArray()), QString());
    EXPECT_EQ(PictureType::identifierForBytes(QByteArray("hello, world, this is text")), QString());
}

TEST(PictureDecoder, DngDecodesThroughLibRawNotItsPreview)
{
    const auto decoded = decodePicture(makeDng(64, 48));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->frames.size(), 1);
    const QImage &image = decoded->frames.first().image;
    EXPECT_EQ(image.size(), QSize(64, 48));  // the preview is 8 × 6
    // The preview is pure red; the mosaic is flat, so the demosaiced picture is not red.
    const QColor centre = TestImages::pixel(image, 32, 24);
    // Pure red would differ by 255 between red and green, far beyond the limit of 60. The limit
    // leaves room for a color cast from the raw conversion.
    EXPECT_LT(std::abs(centre.red() - centre.green()), 60) << centre.name().toStdString();
    EXPECT_EQ(fact(*decoded, QStringLiteral("Format")), QStringLiteral("DNG"));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Stored size")), QStringLiteral("64 \u00D7 48 px"));
    EXPECT_FALSE(decoded->isJPEG);
}

TEST(PictureDecoder, BmpAndIconFilesDecode)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("bmp"));
    const QImage picture = TestImages::asymmetric(32, 32);
    const QString png = savePng(folder, QStringLiteral("source.png"), picture);
    const QString bmp = folder + QStringLiteral("/picture.bmp");
    const QString ico = folder + QStringLiteral("/picture.ico");
    // TrueColor asks for direct color without a palette.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-type"), QStringLiteral("TrueColor"), bmp}));
    // Stores two sizes in one icon, 32 and 16 pixels, which the checks below rely on.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-define"), QStringLiteral("icon:auto-resize=32,16"), ico}));

    const auto fromBmp = decodePicture(read(bmp));
    ASSERT_TRUE(fromBmp.has_value());
    EXPECT_TRUE(TestImages::imagesNear(fromBmp->frames.first().image, picture));
    EXPECT_EQ(fact(*fromBmp, QStringLiteral("Format")), QStringLiteral("BMP"));

    const auto fromIco = decodePicture(read(ico));
    ASSERT_TRUE(fromIco.has_value());
    // The 32 pixel image becomes the only frame, and the 16 pixel one is counted as skipped rather
    // than returned as a second frame.
    EXPECT_EQ(fromIco->frames.size(), 1);
    EXPECT_EQ(fromIco->skippedPages, 1);
    EXPECT_TRUE(TestImages::imagesNear(fromIco->frames.first().image, picture, 1));
    EXPECT_EQ(fact(*fromIco, QStringLiteral("Format")), QStringLiteral("ICO"));
}

TEST(PictureDecoder, TwoPageTiffGivesOneFrameAndOneSkippedPage)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("tiff"));
    // The pages differ in both size and content, so returning the wrong one, or mixing the two,
    // would fail the picture check.
    const QString a = folder + QStringLiteral("/a.tiff"), b = folder + QStringLiteral("/b.tiff");
    const QString both = folder + QStringLiteral("/both.tiff");
    ASSERT_TRUE(run(QStringLiteral("convert"), {savePng(folder, QStringLiteral("a.png"), TestImages::asymmetric(20, 10)),
                                                QStringLiteral("-compress"), QStringLiteral("lzw"), a}));
    ASSERT_TRUE(run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("30x30"), QStringLiteral("xc:blue"), b}));
    // tiffcp writes the pages in argument order, so the picture under test comes first and the
    // blue square second.
    ASSERT_TRUE(run(QStringLiteral("tiffcp"), {a, b, both}));
    const auto decoded = decodePicture(read(both));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->frames.size(), 1);
    // A still picture also carries a delay, 0.1, and a loop count of 0. The comparison is exact,
    // so the decoder has to give this very value and not one computed nearby.
    EXPECT_EQ(decoded->frames.first().delay, 0.1);
    EXPECT_EQ(decoded->skippedPages, 1);
    EXPECT_EQ(decoded->loopCount, 0);
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, TestImages::asymmetric(20, 10)));
    // Extra pages are not animation, so no frame count is reported.
    EXPECT_EQ(fact(*decoded, QStringLiteral("Frames")), QString());
    EXPECT_EQ(fact(*decoded, QStringLiteral("Format")), QStringLiteral("TIFF"));
}

TEST(PictureDecoder, FactsTable)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("facts"));
    const QString png = savePng(folder, QStringLiteral("source.png"), TestImages::asymmetric(40, 20));

    // A TIFF of 300.5 dpi, 16 bits a channel, named like a JPEG.
    const QString tiff = folder + QStringLiteral("/looks-like.jpg");
    // The tiff: prefix sets the output format. Without it convert would go by the .jpg ending and
    // write a JPEG.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("-units"),
                                                QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                                                QStringLiteral("300.5"), QStringLiteral("tiff:") + tiff}));
    const QByteArray tiffBytes = read(tiff);
    const auto decoded = decodePicture(tiffBytes);
    ASSERT_TRUE(decoded.has_value());
    // The whole list is compared, so a fact added, dropped or moved in the decoder fails here. The
    // resolution of 300.5 is shown rounded up to 301, and the file size is worked out from the
    // actual bytes because the tool's output length is not fixed.
    const QList<PictureFact> expected{
        {QStringLiteral("Format"), QStringLiteral("TIFF")},
        {QStringLiteral("File size"), formattedFileSize(tiffBytes.size())},
        {QStringLiteral("Stored size"), QStringLiteral("40 \u00D7 20 px")},
        {QStringLiteral("Resolution"), QStringLiteral("301 dpi")},
        {QStringLiteral("Bit depth"), QStringLiteral("16 per channel")},
    };
    EXPECT_EQ(decoded->facts, expected);
    EXPECT_FALSE(decoded->isJPEG);

    // A JPEG: its format is JPEG, no profile fact without a profile.
    const QString jpeg = folder + QStringLiteral("/picture.jpg");
    // Here the name and the content agree, and the JPEG flag must be set, unlike for the TIFF
    // above.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, jpeg}));
    const auto fromJpeg = decodePicture(read(jpeg));
    ASSERT_TRUE(fromJpeg.has_value());
    EXPECT_TRUE(fromJpeg->isJPEG);
    EXPECT_EQ(fact(*fromJpeg, QStringLiteral("Format")), QStringLiteral("JPEG"));
    EXPECT_EQ(fact(*fromJpeg, QStringLiteral("Color profile")), QString());
    EXPECT_EQ(fact(*fromJpeg, QStringLiteral("Bit depth")), QStringLiteral("8 per channel"));
}

TEST(PictureDecoder, FileSizesAreDecimal)
{
    EXPECT_EQ(formattedFileSize(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(formattedFileSize(1500), QStringLiteral("1.5 kB"));
    // This case tells decimal from binary units: dividing by 1,048,576 would give 1.9, whereas
    // 1500 bytes round to 1.5 either way.
    EXPECT_EQ(formattedFileSize(2'000'000), QStringLiteral("2.0 MB"));
}

TEST(PictureDecoder, SubsampledJpegAndThumbnails)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("subsample"));
    // Both sides divide by 8 without a remainder, so the expected sizes below need no rounding
    // rule.
    const QImage upright = TestImages::asymmetric(96, 64);
    const QString png = savePng(folder, QStringLiteral("upright.png"), upright);
    const QString jpeg = folder + QStringLiteral("/turned.jpg");
    // Stored turned left, orientation 6: the reduced copies come out upright.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-rotate"), QStringLiteral("-90"),
                                                QStringLiteral("-quality"), QStringLiteral("95"), jpeg}));
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-n"), QStringLiteral("-Orientation=6"), jpeg}));
    const QByteArray bytes = read(jpeg);
    // The file holds 64 by 96 pixels, but the sizes asked for are those of the upright picture:
    // factor 8 gives 12 by 8, not 8 by 12.
    for (int factor : {2, 4, 8}) {
        SCOPED_TRACE(factor);
        const auto reduced = decodeSubsampledJPEG(bytes, factor);
        ASSERT_TRUE(reduced.has_value());
        EXPECT_EQ(reduced->size(), QSize(96 / factor, 64 / factor));
        // The wide tolerance of 80 allows for two different ways of shrinking, the decoder's and
        // Qt's smooth scaling, on top of the JPEG loss. It is meant to catch a wrong turn or wrong
        // content, not small differences.
        EXPECT_TRUE(TestImages::imagesNear(*reduced, upright.scaled(reduced->size(), Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation), 80));
    }
    // A factor of 3 is refused rather than rounded to a neighbor, and so are bytes that are not
    // JPEG, even with a valid factor.
    EXPECT_FALSE(decodeSubsampledJPEG(bytes, 3).has_value());
    EXPECT_FALSE(decodeSubsampledJPEG(read(png), 2).has_value());

    // The number bounds the longer side after turning: 96 becomes 30 and 64 becomes 64 * 30 / 96 =
    // 20.
    const auto thumbnail = decodeThumbnail(bytes, 30);
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->size(), QSize(30, 20));
    // A bound larger than the picture leaves its size alone; thumbnails are not enlarged.
    const auto whole = decodeThumbnail(read(png), 500);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), QSize(96, 64));
}

TEST(PictureDecoder, PixelCapRefusesLargePictures)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("cap"));
    const QByteArray png = read(savePng(folder, QStringLiteral("p.png"), TestImages::filled(100, 100, Qt::red)));
    DecodeOptions options;
    // The picture has 100 * 100 = 10,000 pixels, one more than this cap. The second try sets the
    // cap to exactly 10,000 and must pass, which fixes the limit as inclusive.
    options.maxPixels = 9'999;
    const auto refused = decodePicture(png, options);
    ASSERT_FALSE(refused.has_value());
    // A picture over the cap is reported with the same code as a corrupt file, so callers cannot
    // tell the two apart by code.
    EXPECT_EQ(refused.error().code, ErrorCode::fileReadCorrupt);
    options.maxPixels = 10'000;
    EXPECT_TRUE(decodePicture(png, options).has_value());
}

TEST(PictureDecoder, MetadataOfImageZeroWithoutStructuralTags)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("metadata"));
    const QImage upright = TestImages::asymmetric(32, 24);
    const QString png = savePng(folder, QStringLiteral("upright.png"), upright);
    const QString jpeg = folder + QStringLiteral("/turned.jpg");
    // The turn swaps the stored sides to 24 by 32, which is why the width tag written next says
    // 24.
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-rotate"), QStringLiteral("-90"), QStringLiteral("-quality"),
                                                QStringLiteral("100"), QStringLiteral("-sampling-factor"), QStringLiteral("1x1"),
                                                QStringLiteral("-strip"), jpeg}));
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                                 QStringLiteral("-Orientation=6"), QStringLiteral("-XMP-dc:Title=Harbour"),
                                                 QStringLiteral("-XMP-exif:PixelXDimension=24"), jpeg}));
    // Reading the metadata directly proves the orientation tag is in the file. Its absence after
    // decodePicture is then the decoder's doing and not a tag that was never written.
    ASSERT_TRUE(readPictureMetadata(read(jpeg)).has_value());
    EXPECT_TRUE(readPictureMetadata(read(jpeg))->hasTag(QStringLiteral("tiff:Orientation")));
    const auto decoded = decodePicture(read(jpeg));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, upright, 24));
    ASSERT_TRUE(decoded->metadata.has_value());
    // The title describes the picture and stays. Orientation and pixel width describe the stored
    // pixels, which no longer holds once the decoder has turned them, so a kept orientation tag
    // could cause a second turn.
    EXPECT_TRUE(decoded->metadata->hasTag(QStringLiteral("dc:title")));
    EXPECT_FALSE(decoded->metadata->hasTag(QStringLiteral("tiff:Orientation")));
    EXPECT_FALSE(decoded->metadata->hasTag(QStringLiteral("exif:PixelXDimension")));

    // Metadata holding only structural tags decodes as none.
    const QString structural = folder + QStringLiteral("/structural.png");
    // With -o exiftool writes a new file and leaves the source PNG as it was.
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-o"), structural, QStringLiteral("-n"),
                                                 QStringLiteral("-XMP-tiff:Orientation=1"),
                                                 QStringLiteral("-XMP-exif:PixelXDimension=32"), png}));
    // The direct read still finds the tags, so the empty result below comes from removing them.
    const auto raw = readPictureMetadata(read(structural));
    ASSERT_TRUE(raw.has_value());
    EXPECT_TRUE(raw->hasTag(QStringLiteral("tiff:Orientation")));
    const auto plain = decodePicture(read(structural));
    ASSERT_TRUE(plain.has_value());
    // Once the structural tags are gone nothing is left, and the result is no metadata at all, not
    // an empty set that callers would have to check for.
    EXPECT_FALSE(plain->metadata.has_value());
    EXPECT_TRUE(TestImages::imagesNear(plain->frames.first().image, upright));
}

TEST(PictureDecoder, SixteenBitPngWithoutGammaIsTakenAsSRGB)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("png16"));
    // Qt saves this 64-bit format as a PNG of 16 bits per channel, the depth the last check
    // expects.
    QImage deep(6, 4, QImage::Format_RGBA64);
    deep.fill(QColor(128, 64, 200));
    const QString path = folder + QStringLiteral("/deep.png");
    ASSERT_TRUE(deep.save(path, "PNG"));
    const QByteArray bytes = read(path);
    // The test only means something when the file names no color space, so it stops here if the
    // writer ever starts adding either chunk.
    ASSERT_EQ(bytes.indexOf("gAMA"), -1);
    ASSERT_EQ(bytes.indexOf("sRGB"), -1);
    const auto decoded = decodePicture(bytes);
    ASSERT_TRUE(decoded.has_value());
    // Taken as sRGB, 128 widened to 16 bits comes back as 128. Had the values been read as linear
    // light, it would come out near 188, far outside the tolerance of 1.
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, TestImages::filled(6, 4, QColor(128, 64, 200)), 1));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Bit depth")), QStringLiteral("16 per channel"));
}

TEST(PictureDecoder, DecodesOnSeveralThreadsAtOnce)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("threads"));
    const QString png = savePng(folder, QStringLiteral("source.png"), TestImages::asymmetric(48, 32));
    // The list ends up with eight files: this PNG, five made by convert, one HEIC and one DNG.
    QList<QByteArray> files{read(png)};
    for (const char *name : {"a.jpg", "a.gif", "a.tiff", "a.webp", "a.bmp"}) {
        const QString out = folder + QLatin1Char('/') + QLatin1String(name);
        // convert picks each format from the file ending.
        ASSERT_TRUE(run(QStringLiteral("convert"), {png, out}));
        files.append(read(out));
    }
    const QString heic = folder + QStringLiteral("/a.heic");
    ASSERT_TRUE(run(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), heic}));
    files.append(read(heic));
    files.append(makeDng(32, 24));

    // Reference results come from this thread before the others start, in the same order as the
    // files, so index i means the same file in both lists. From then on both lists are only read.
    QList<DecodedPicture> expected;
    for (const QByteArray &bytes : files) {
        auto decoded = decodePicture(bytes);
        ASSERT_TRUE(decoded.has_value());
        expected.append(*decoded);
    }
    // The threads share this one counter, so it has to be atomic. A failed decode and a differing
    // result both add to it.
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    // Four threads with five rounds over eight files make 160 decodes, and each thread walks the
    // list in the same order, so the same format tends to be decoded by several at once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                for (qsizetype i = 0; i < files.size(); ++i) {
                    const auto decoded = decodePicture(files.at(i));
                    if (!decoded || !(*decoded == expected.at(i)))
                        ++mismatches;
                }
        });
    // The threads hold references to local variables and must be joined before the test returns;
    // destroying a thread that is still joinable ends the program. For the same reason no ASSERT
    // stands between starting and joining them.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
