/*
 * Checks that pictures come out in sRGB, against colours worked out a second way. The ICC profiles
 * are made in memory with Little CMS and embedded in JPEGs by exiftool; transformed() then runs
 * the stored pixels or inks through the same profile to get the expected picture. Each JPEG is
 * decoded both before and after tagging, because only the difference between the two shows that
 * the profile had an effect. The HEIC tests look at size, additional images and orientation
 * instead.
 */
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>

using namespace DecodeFixtures;

namespace {

// Names the profile, turns it into bytes and closes it, so the caller must not use the handle
// afterwards. The description is the text that the "Color profile" fact is later compared with.
QByteArray saveProfile(cmsHPROFILE profile, const char *description)
{
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    // cmsWriteTag() has stored its own copy of the text, so this one can go at once.
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    // Without a buffer the call only reports the size needed; the second call fills the array made
    // from it.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray displayP3Profile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // The order is gamma, a, b, c, d. From 0.04045 upwards the curve is ((x + 0.055) / 1.055) to
    // the power 2.4, and below that x / 12.92, which is the sRGB curve that Display P3 shares.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    // One curve serves all three channels, so it is freed once, after the profile has been made.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return saveProfile(profile, "Display P3");
}

// A CMYK printing profile made here: the plain complement formula, with the cyan ink a little
// weaker, so that a decoder that ignores the profile is told apart.
int sampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    // The cargo is the sRGB-to-Lab transform that cmykProfile() passes along with this callback.
    auto *toLab = static_cast<cmsHTRANSFORM>(cargo);
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    // Full cyan alone leaves red at 1 - 0.8 = 0.2, about 51 of 255, where the plain formula gives
    // 0. Magenta, yellow and black follow the plain formula.
    const double rgb[3] = {(1 - 0.8 * c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A zero here would stop the sampling before the table is filled.
    return 1;
}

// Builds an output profile that holds just the direction from ink to Lab (AToB0), the one used for
// turning a CMYK picture into sRGB.
QByteArray cmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine points for each of the four inks make 9 x 9 x 9 x 9 = 6561 table entries of three Lab
    // values; inks between the points are interpolated.
    cmsStage *grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    // Calls sampleCmyk() for each table entry. toLab is used during this call, so it may only be
    // deleted afterwards.
    cmsStageSampleCLut16bit(grid, sampleCmyk, toLab, 0);
    // The pipeline owns the stage from here on and frees it along with itself, which is why grid
    // has no free of its own.
    cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(labProfile);
    cmsCloseProfile(srgb);
    return saveProfile(profile, "Kolvane Test CMYK");
}

// Hue runs once round the colour circle from left to right, and saturation falls by 4 per row. Row
// 63 still has 3 left but row 64 would go negative, so the height must not exceed 64.
QImage colourful(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x * 360 / width) % 360, 255 - y * 4, 255));
    return image;
}

// Gives the expected sRGB picture. inputFormat says how the four bytes of each source pixel are to
// be read, as RGBA or as inks, and has to match the colour space of the profile.
QImage transformed(const QImage &source, const QByteArray &icc, cmsUInt32Number inputFormat)
{
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, inputFormat, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                                 inputFormat == TYPE_RGBA_8 ? cmsFLAGS_COPY_ALPHA : 0);
    QImage out(source.size(), QImage::Format_RGBA8888);
    // Without the copy-alpha flag the transform leaves the alpha bytes alone, so for CMYK input
    // the picture has to be opaque beforehand.
    out.fill(Qt::black);
    for (int y = 0; y < source.height(); ++y)
        cmsDoTransform(transform, source.constScanLine(y), out.scanLine(y), cmsUInt32Number(source.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    return out;
}

// The ink values of a CMYK JPEG as stored, read with libjpeg directly.
QImage rawCmyk(const QByteArray &jpeg, bool *inverted)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // libjpeg's standard handler ends the process on a fatal error, so this helper is for
    // well-formed files.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Has to be set between reading the header and starting the decompression. A file stored as
    // YCCK is converted to CMYK, while CMYK passes through unchanged.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    // The image serves merely as a buffer of four bytes per pixel: C, M, Y and K lie where R, G, B
    // and A would be.
    QImage ink(int(info.output_width), int(info.output_height), QImage::Format_RGBA8888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = ink.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    *inverted = info.saw_Adobe_marker;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return ink;
}

// Finds the largest difference in any 8-bit channel, alpha included. Both images must have the
// same size, since rows and bytes are counted from the first one.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888), y = b.convertToFormat(QImage::Format_RGBA8888);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i)
            most = std::max(most, std::abs(x.constScanLine(row)[i] - y.constScanLine(row)[i]));
    return most;
}

} // namespace

TEST(PictureDecoderColor, DisplayP3JpegDecodesToSRGB)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("p3"));
    const QString png = savePng(folder, QStringLiteral("source.png"), colourful(48, 32));
    const QString jpeg = folder + QStringLiteral("/p3.jpg");
    const QString iccPath = folder + QStringLiteral("/p3.icc");
    const QByteArray icc = displayP3Profile();
    write(iccPath, icc);
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-quality"), QStringLiteral("95"), jpeg}));
    const auto untagged = decodePicture(read(jpeg));
    ASSERT_TRUE(untagged.has_value());
    // Only the profile is added to the same file and the compressed picture stays as it is, so a
    // difference between the two decodes comes from the profile.
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-ICC_Profile<=") + iccPath, jpeg}));
    const auto tagged = decodePicture(read(jpeg));
    ASSERT_TRUE(tagged.has_value());

    // Starting from the decoded JPEG rather than the PNG keeps the compression loss out of the
    // comparison; that allows a tolerance of 1.
    const QImage stored = untagged->frames.first().image.convertToFormat(QImage::Format_RGBA8888);
    const QImage expected = transformed(stored, icc, TYPE_RGBA_8);
    EXPECT_TRUE(TestImages::imagesNear(tagged->frames.first().image, expected, 1));
    EXPECT_GT(largestDifference(tagged->frames.first().image, stored), 10);  // the profile was applied
    EXPECT_EQ(fact(*tagged, QStringLiteral("Color profile")), QStringLiteral("Display P3"));
    EXPECT_EQ(fact(*untagged, QStringLiteral("Color profile")), QString());
}

TEST(PictureDecoderColor, CmykJpegDecodesToSRGB)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("cmyk"));
    const QImage source = colourful(48, 32);
    const QString png = savePng(folder, QStringLiteral("source.png"), source);
    const QString jpeg = folder + QStringLiteral("/cmyk.jpg");
    ASSERT_TRUE(run(QStringLiteral("convert"), {png, QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                                                QStringLiteral("-quality"), QStringLiteral("98"), jpeg}));
    // Without a profile the complement formula gives back about the original colours.
    const auto plain = decodePicture(read(jpeg));
    ASSERT_TRUE(plain.has_value());
    // The wide allowance of 12 takes in the JPEG loss and the rounding on the way to CMYK and
    // back.
    EXPECT_TRUE(TestImages::imagesNear(plain->frames.first().image, source, 12));

    const QString iccPath = folder + QStringLiteral("/cmyk.icc");
    const QByteArray icc = cmykProfile();
    write(iccPath, icc);
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-ICC_Profile<=") + iccPath, jpeg}));
    const QByteArray bytes = read(jpeg);
    const auto tagged = decodePicture(bytes);
    ASSERT_TRUE(tagged.has_value());
    bool inverted = false;
    const QImage ink = rawCmyk(bytes, &inverted);
    // CMYK JPEGs with an Adobe marker store the inks inverted, 255 meaning no ink; the reversed
    // format reads them that way round.
    const QImage expected = transformed(ink, icc, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
    EXPECT_TRUE(TestImages::imagesNear(tagged->frames.first().image, expected, 1));
    EXPECT_GT(largestDifference(tagged->frames.first().image, plain->frames.first().image), 10);
    EXPECT_EQ(fact(*tagged, QStringLiteral("Color profile")), QStringLiteral("Kolvane Test CMYK"));
}

TEST(PictureDecoderColor, HeicDecodesWithItsStoredSizeAndCountsOtherImages)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("heic"));
    // Quadrants without the one-pixel marker: HEVC's halved chroma blurs single pixels.
    QImage source = TestImages::asymmetric(64, 48);
    source.setPixelColor(0, 0, QColor(255, 0, 0));
    const QString a = savePng(folder, QStringLiteral("a.png"), source);
    const QString b = savePng(folder, QStringLiteral("b.png"), TestImages::filled(32, 32, Qt::blue));
    const QString one = folder + QStringLiteral("/one.heic");
    const QString two = folder + QStringLiteral("/two.heic");
    ASSERT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("95"), a, QStringLiteral("-o"), one}));
    ASSERT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("95"), a, b, QStringLiteral("-o"), two}));
    const auto decoded = decodePicture(read(one));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, source, 40));
    EXPECT_EQ(decoded->skippedPages, 0);
    EXPECT_EQ(fact(*decoded, QStringLiteral("Format")), QStringLiteral("HEIC"));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Stored size")), QStringLiteral("64 \u00D7 48 px"));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Bit depth")), QStringLiteral("8 per channel"));
    const auto pair = decodePicture(read(two));
    ASSERT_TRUE(pair.has_value());
    // A second still image in the container is no animation frame: it is left out of the list and
    // counted in skippedPages.
    EXPECT_EQ(pair->frames.size(), 1);
    EXPECT_EQ(pair->skippedPages, 1);
}

TEST(PictureDecoderColor, HeicExifOrientationIsNotAppliedAgain)
{
    // heif-enc carries a JPEG's EXIF (orientation 6 here) into the HEIC without turning the
    // pixels or adding a rotation property: only libheif's own transformations count.
    const QString folder = TestImages::freshFolder(QStringLiteral("heic-exif"));
    QImage stored = TestImages::filled(64, 32, Qt::red);
    {
        QPainter painter(&stored);
        painter.fillRect(QRect(0, 0, 32, 32), Qt::blue);
    }
    const QString jpeg = folder + QStringLiteral("/turned.jpg");
    const QString heic = folder + QStringLiteral("/turned.heic");
    ASSERT_TRUE(stored.convertToFormat(QImage::Format_RGB888).save(jpeg, "JPEG", 95));
    // With -n exiftool takes 6 as the stored number instead of looking for a description of that
    // name.
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                                 QStringLiteral("-Orientation=6"), jpeg}));
    ASSERT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("95"), jpeg, QStringLiteral("-o"), heic}));
    const QByteArray bytes = read(heic);
    // Makes sure the EXIF block reached the HEIC; without it the test would pass without having
    // tried anything.
    ASSERT_GE(bytes.indexOf("Exif"), 0);
    const auto decoded = decodePicture(bytes);
    ASSERT_TRUE(decoded.has_value());
    const QImage &image = decoded->frames.first().image;
    // A quarter turn would give 32 x 64 with the colours stacked, so the size alone already shows
    // an orientation applied by mistake.
    ASSERT_EQ(image.size(), QSize(64, 32));
    // Away from the seam, where halved chroma blends the two colours.
    EXPECT_TRUE(TestImages::imagesNear(image.copy(0, 0, 24, 32), stored.copy(0, 0, 24, 32), 40));
    // Columns 24 to 39 are left out of both comparisons, eight on each side of the seam at 32.
    EXPECT_TRUE(TestImages::imagesNear(image.copy(40, 0, 24, 32), stored.copy(40, 0, 24, 32), 40));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Stored size")), QStringLiteral("64 \u00D7 32 px"));
}
