// A large JPEG may be decoded in bands side by side. Whatever kind of file it is, the picture
// must come out exactly as decoded in one piece: the same pixels, size, stated facts and
// completeness.
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/DecoderSupport.h"

#include <QColorSpace>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace DecodeFixtures;

namespace {

// 1603 × 1301: over the size where bands begin, with sides that end inside a block row, and
// enough detail that every row costs entropy-coded bytes.
QImage source()
{
    // 1603 is 100 × 16 + 3 and 1301 is 81 × 16 + 5, so the last column and row of blocks are
    // partly filled, whether a block unit measures 8 or 16 pixels.
    QImage image(1603, 1301, QImage::Format_RGB32);
    // The seed is fixed so that a failing picture can be made again.
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x / 7 + int(random.bounded(40))) % 256, (y / 5 + int(random.bounded(40))) % 256,
                          ((x + y) / 11) % 256);
    }
    return image;
}

// Both decodes of a case go through here with the same limits and scale, so the band settings are
// the one difference between them.
Result<Decoding::Source> decoded(const QByteArray &bytes, bool bands, int scale)
{
    Decoding::Request request;
    // The picture has about 2.1 million pixels, far below these limits, so a refusal cannot come
    // from its size. The shifts need 64 bits: 1 shifted by 32 does not fit an int.
    request.limits.maxPixels = qint64(1) << 30;
    request.limits.maxTotalBytes = qint64(1) << 32;
    request.allFrames = false;
    request.scale = scale;
    request.bands = bands;
    // A reduced decode is cut by the stored picture's size, as a quick copy's is.
    request.reducedInBands = bands;
    return Decoding::decodeJpeg(bytes, request);
}

void expectSameRows(const QImage &a, const QImage &b)
{
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.format(), b.format());
    // Counts the pixel bytes only, at 4 per pixel. A scan line may end in padding whose content
    // means nothing, and comparing it could report differences that are not in the picture.
    const qsizetype used = qsizetype(a.width()) * 4;
    int differing = 0, first = -1;
    // The counter is raised only for a row that differs, because the && stops before it otherwise.
    // The test against 0 then holds for the first such row alone, and that is the one recorded.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(used)) != 0 && differing++ == 0)
            first = y;
    EXPECT_EQ(differing, 0) << "rows differ, the first at " << first;
}

} // namespace

TEST(JpegBands, EveryKindOfLargeJpegDecodesToThePixelsAndFactsOfOnePiece)
{
    // The count may also be 0, when the system cannot tell; the test is skipped then as well.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: every picture is decoded in one piece";
    const QString folder = TestImages::freshFolder(QStringLiteral("jpeg-bands"));
    const QString ppm = folder + QStringLiteral("/source.ppm");
    // PPM is lossless, so each case that follows is encoded from the same pixels.
    ASSERT_TRUE(source().save(ppm, "PPM"));
    const QString iccPath = folder + QStringLiteral("/p3.icc");
    write(iccPath, QColorSpace(QColorSpace::DisplayP3).iccProfile());

    const auto cjpeg = [&](const QString &out, const QStringList &options) {
        return run(QStringLiteral("cjpeg"), QStringList{QStringLiteral("-quality"), QStringLiteral("90")} + options
                                                 + QStringList{QStringLiteral("-outfile"), out, ppm});
    };
    // -n makes exiftool take the orientation as the plain number 6, and -overwrite_original keeps
    // it from leaving a backup beside the file. An assignment with a less-than sign before the
    // equals sign loads the value from the named file.
    const auto exiftool = [](const QString &file, const QString &assignment) {
        return run(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-overwrite_original"), assignment, file});
    };
    struct Case {
        const char *name;
        // Writes the case's JPEG to the given path and tells whether that worked.
        std::function<bool(const QString &)> make;
        int scale = 1;
        qsizetype keptBytes = 0;  // 0: the whole file; else the file cut to this many bytes
    };
    // 2x2 gives the brightness twice the samples of the colours in both directions, which is
    // 4:2:0.
    const QStringList halved{QStringLiteral("-sample"), QStringLiteral("2x2")};
    // The two trailing numbers are scale and keptBytes in that order, so a case that only cuts the
    // file has to spell out the scale of 1.
    const std::vector<Case> cases{
        {"4:2:0", [&](const QString &out) { return cjpeg(out, halved); }},
        {"4:2:2", [&](const QString &out) { return cjpeg(out, {QStringLiteral("-sample"), QStringLiteral("2x1")}); }},
        {"4:4:4", [&](const QString &out) { return cjpeg(out, {QStringLiteral("-sample"), QStringLiteral("1x1")}); }},
        {"grey", [&](const QString &out) { return cjpeg(out, {QStringLiteral("-grayscale")}); }},
        {"restart markers", [&](const QString &out) { return cjpeg(out, halved + QStringList{QStringLiteral("-restart"), QStringLiteral("2")}); }},
        {"optimised tables", [&](const QString &out) { return cjpeg(out, halved + QStringList{QStringLiteral("-optimize")}); }},
        {"progressive", [&](const QString &out) { return cjpeg(out, {QStringLiteral("-progressive")}); }},
        {"colour profile",
         [&](const QString &out) { return cjpeg(out, halved) && exiftool(out, QStringLiteral("-ICC_Profile<=") + iccPath); }},
        {"turned right",
         [&](const QString &out) { return cjpeg(out, halved) && exiftool(out, QStringLiteral("-Orientation=6")); }},
        {"CMYK",
         [&](const QString &out) {
             // ImageMagick makes this one, since cjpeg does not write CMYK.
             return run(QStringLiteral("convert"), {ppm, QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                                                    QStringLiteral("-quality"), QStringLiteral("90"), out});
         }},
        {"halved by the decoder", [&](const QString &out) { return cjpeg(out, halved); }, 2},
        {"a quarter by the decoder", [&](const QString &out) { return cjpeg(out, halved); }, 4},
        {"an eighth by the decoder, 4:2:2",
         [&](const QString &out) { return cjpeg(out, {QStringLiteral("-sample"), QStringLiteral("2x1")}); }, 8},
        {"a quarter, turned right, with a profile",
         [&](const QString &out) {
             // The order matters: exiftool edits the file that cjpeg has just written, and &&
             // stops at the first step that fails.
             return cjpeg(out, halved) && exiftool(out, QStringLiteral("-Orientation=6"))
                 && exiftool(out, QStringLiteral("-ICC_Profile<=") + iccPath);
         },
         4},
        {"a quarter of a file cut short", [&](const QString &out) { return cjpeg(out, halved); }, 4, 400'000},
        {"cut short", [&](const QString &out) { return cjpeg(out, halved); }, 1, 400'000},
        {"end marker missing", [&](const QString &out) { return cjpeg(out, halved); }, 1, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder + QStringLiteral("/case.jpg");
        // The cases share one path. Without the removal, a tool that failed quietly would leave
        // the previous case's picture to be tested under this name.
        QFile::remove(file);
        ASSERT_TRUE(c.make(file));
        QByteArray bytes = read(file);
        // 400'000 keeps that many bytes from the start, which ends the file in the middle of its
        // picture data. -2 takes two bytes off the end, exactly the length of the end marker.
        if (c.keptBytes > 0)
            bytes.truncate(c.keptBytes);
        else if (c.keptBytes < 0)
            bytes.chop(-c.keptBytes);
        const Result<Decoding::Source> whole = decoded(bytes, false, c.scale);
        const Result<Decoding::Source> banded = decoded(bytes, true, c.scale);
        ASSERT_TRUE(whole);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->frames.size(), 1);
        expectSameRows(banded->frames.first().image, whole->frames.first().image);
        EXPECT_EQ(banded->incomplete, whole->incomplete);
        // A whole file must be complete and a file cut to 400'000 bytes must not be. For the
        // missing end marker neither is demanded, only that both ways of decoding agree.
        if (c.keptBytes == 0) {
            EXPECT_FALSE(whole->incomplete);
        } else if (c.keptBytes > 0) {
            EXPECT_TRUE(whole->incomplete);
        }
        ASSERT_TRUE(banded->properties && whole->properties);
        EXPECT_EQ(banded->properties->width, whole->properties->width);
        EXPECT_EQ(banded->properties->height, whole->properties->height);
        EXPECT_EQ(banded->properties->dpiWidth, whole->properties->dpiWidth);
        EXPECT_EQ(banded->properties->profileName, whole->properties->profileName);
        EXPECT_EQ(banded->properties->depth, whole->properties->depth);
    }
}
