/*
 * Checks what probePictureHeader reports from a picture's bytes: width, height, image count and
 * orientation. Tables pair the bytes of a case with the header it should give, and where the bytes
 * need a file or a command-line tool the case holds a function, run later inside the loop. The
 * probe's second argument tells it whether the bytes are the whole file or just its start, which
 * decides if a missing fact is final. Other tests hold the probe against decodePicture and
 * decodeThumbnail, and the set of readable types against the type table. Tools such as convert,
 * img2webp, heif-enc and exiftool have to be installed.
 */
#include "DecodeFixtures.h"
#include "support/PictureHeaders.h"
#include "support/TestImages.h"

#include "platform/codec/ContentType.h"
#include "platform/codec/ExifOrientation.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DecodeFixtures;

namespace {

// Leaves the orientation out, so that field keeps the default PictureHeader gives it.
PictureHeader header(qint64 width, qint64 height, qint64 images = 1)
{
    return PictureHeader{width, height, images};
}

// The format serves both as the file extension and as the name of Qt's writer. A function that
// returns a value cannot use the ASSERT macros, so a failed save is recorded and the function
// carries on; the loops check for empty bytes themselves.
QByteArray saved(const QImage &image, const char *format)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("probe"));
    const QString path = folder + QStringLiteral("/picture.") + QLatin1String(format);
    EXPECT_TRUE(image.save(path, format));
    return read(path);
}

} // namespace

// How a failed comparison shows a header.
void PrintTo(const PictureHeader &value, std::ostream *out)
{
    // An absent side prints as a question mark, so a header with width 640, no height and one
    // image reads "640 x ? x 1".
    auto side = [](const std::optional<qint64> &v) { return v ? std::to_string(*v) : std::string("?"); };
    *out << side(value.width) << " x " << side(value.height) << " x " << value.imageCount;
}

// Every format answers from its headers: the size of image 0 and how many images the file
// holds, the way its own decoder counts them.
TEST(PictureHeader, EachFormatStatesSizeAndImageCount)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("probe-formats"));
    // Both pictures are 40 x 30 but differ in content, so files of several images made from them
    // have one size to state and distinct frames to count.
    const QString a = savePng(folder, QStringLiteral("a.png"), TestImages::asymmetric(40, 30));
    const QString b = savePng(folder, QStringLiteral("b.png"), TestImages::filled(40, 30, Qt::blue));
    // Appends the output path as the last argument, which is where convert expects it. img2webp
    // and heif-enc take theirs after -o, so those cases call run directly.
    auto tool = [&](const QString &program, const QStringList &arguments, const QString &name) {
        const QString out = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(run(program, arguments + QStringList{out}));
        return read(out);
    };

    struct Case {
        const char *name;
        // A function rather than bytes, so the tools run inside the loop, after SCOPED_TRACE has
        // named the case that a failure belongs to.
        std::function<QByteArray()> bytes;
        // nullopt means no header at all. That differs from a header with one side unknown: the
        // JPEG with height 0 is expected to give width 640, no height and one image.
        std::optional<PictureHeader> expected;
    };
    // Lambdas that capture by reference use folder, a, b and tool, so they may run only while this
    // test body is active.
    const QList<Case> cases{
        {"JPEG", [] { return saved(TestImages::asymmetric(40, 30), "jpg"); }, header(40, 30)},
        {"PNG", [] { return saved(TestImages::asymmetric(40, 30), "png"); }, header(40, 30)},
        {"animated PNG",
         [] {
             return makeApng(12, 8, {ApngFrame{TestImages::filled(12, 8, Qt::red)}, ApngFrame{TestImages::filled(12, 8, Qt::green)},
                                     ApngFrame{TestImages::filled(12, 8, Qt::blue)}},
                             0);
         },
         header(12, 8, 3)},
        {"GIF of ten frames", [] { return PictureHeaders::gif(3000, 2000, 10); }, header(3000, 2000, 10)},
        {"animated GIF from ImageMagick",
         [&] { return tool(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"), a, b, a}, QStringLiteral("three.gif")); },
         header(40, 30, 3)},
        {"two-page TIFF", [&] { return tool(QStringLiteral("convert"), {a, b}, QStringLiteral("two.tiff")); }, header(40, 30, 2)},
        {"animated WebP",
         [&] {
             const QString out = folder + QStringLiteral("/two.webp");
             EXPECT_TRUE(run(QStringLiteral("img2webp"), {QStringLiteral("-lossless"), a, b, QStringLiteral("-o"), out}));
             return read(out);
         },
         header(40, 30, 2)},
        {"HEIC of two images",
         [&] {
             const QString out = folder + QStringLiteral("/two.heic");
             EXPECT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), a, b, QStringLiteral("-o"), out}));
             return read(out);
         },
         header(40, 30, 2)},
        {"DNG", [] { return makeDng(64, 48); }, header(64, 48)},
        {"BMP", [] { return saved(TestImages::asymmetric(40, 30), "bmp"); }, header(40, 30)},
        {"icon of two sizes",
         [&] {
             // The icon gets a 32 and a 16 pixel entry. The expected 32 x 32 shows that the larger
             // one is image 0 and that the 40 x 30 of the source no longer counts.
             return tool(QStringLiteral("convert"), {a, QStringLiteral("-define"), QStringLiteral("icon:auto-resize=32,16")},
                         QStringLiteral("two.ico"));
         },
         header(32, 32, 2)},
        {"JPEG frame header with no height", [] { return PictureHeaders::jpeg(640, 0); },
         PictureHeader{640, std::nullopt, 1}},
        {"PNG of 8000 x 8000", [] { return PictureHeaders::png(8000, 8000); }, header(8000, 8000)},
        {"not a picture", [] { return QByteArray("just some text, long enough to sniff"); }, std::nullopt},
        {"a JPEG that stops before its frame header", [] { return PictureHeaders::jpeg(10, 10).left(2); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        // Empty bytes mean the fixture could not be made. Without this stop they could pass for a
        // case that expects nullopt. ASSERT leaves the whole test, so later cases do not run
        // either.
        ASSERT_FALSE(bytes.isEmpty());
        const auto probed = probePictureHeader(bytes, true);
        EXPECT_EQ(probed, c.expected);
    }
}

// With only the start of a file, a format whose facts may lie further on says nothing rather
// than something wrong; JPEG and PNG answer once their headers are in.
TEST(PictureHeader, TheStartOfAFileAnswersOnlyWhenItHoldsTheHeaders)
{
    // The 200000 bytes of padding push the frame header beyond the 65536 bytes kept below.
    const QByteArray paddedJpeg = PictureHeaders::jpeg(6000, 4000, 200000);
    // Here 4 is the frame count and 100000 the padding that comes before it, so a cut at 65536
    // still has the size but not the count.
    const QByteArray paddedPng = PictureHeaders::png(5000, 5000, 4, 100000);
    const QByteArray gif = PictureHeaders::gif(3000, 2000, 10);
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<PictureHeader> expected;
    };
    // The PNG signature (8 bytes), IHDR chunk (25) and acTL chunk (20) make 53 bytes, so a cut at
    // 60 can hold size and frame count. The GIF loses just its last byte, and that is enough for
    // no answer, because its images are counted by walking the file.
    const QList<Case> cases{
        {"JPEG header within the start", PictureHeaders::jpeg(6000, 4000, 1000).left(2000), header(6000, 4000)},
        {"JPEG header past the start", paddedJpeg.left(65536), std::nullopt},
        {"PNG with its frame count within the start", PictureHeaders::png(5000, 5000, 4).left(60), header(5000, 5000, 4)},
        {"PNG whose frame count lies past the start", paddedPng.left(65536), std::nullopt},
        {"GIF, whose images are spread through the file", gif.left(gif.size() - 1), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // false says that more of the file may follow, so a fact not found yet must give nullopt
        // instead of a guess.
        const auto probed = probePictureHeader(c.bytes, false);
        EXPECT_EQ(probed, c.expected);
    }
    // The same two files, whole, do answer. So it was the cut that silenced them above, not the
    // padding.
    EXPECT_EQ(probePictureHeader(paddedJpeg, true), header(6000, 4000));
    EXPECT_EQ(probePictureHeader(paddedPng, true), header(5000, 5000, 4));
}

// The probe never decodes: a header stating a picture far beyond the decoder's cap still
// answers, where decoding it is refused.
TEST(PictureHeader, AnswersForPicturesTooLargeToDecode)
{
    // 0x7FFFFFFF is 2147483647, the largest side PNG allows. At four bytes a pixel the picture
    // would need about 1.8e19 bytes, so an answer cannot come from decoding it.
    const QByteArray huge = PictureHeaders::png(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(probePictureHeader(huge, true), header(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(decodePicture(huge).has_value());
}

// The listing and the decoder read one list: every camera raw of the type table, the picture
// types we decode, and nothing that is not a picture.
TEST(PictureHeader, ReadableTypesAreWhatTheDecoderDispatches)
{
    const QSet<QString> &types = readablePictureTypes();
    for (const QString &type : {PictureType::jpeg(), PictureType::png(), PictureType::gif(), PictureType::tiff(),
                                PictureType::webp(), PictureType::heic(), PictureType::heif(), PictureType::avif(),
                                PictureType::bmp(), PictureType::ico(), PictureType::dng()})
        EXPECT_TRUE(types.contains(type)) << type.toStdString();
    for (const ContentType &type : ContentType::all()) {
        SCOPED_TRACE(type.identifier.toStdString());
        // For a raw type the right side is true, so the set must contain it; for other types both
        // sides are false and the check passes. It therefore states "raw implies readable" without
        // a branch.
        EXPECT_EQ(types.contains(type.identifier) && type.conformsTo(QStringLiteral("public.camera-raw-image")),
                  type.conformsTo(QStringLiteral("public.camera-raw-image")));
        // The other direction: whatever the set holds from the table has to be an image.
        if (types.contains(type.identifier)) {
            EXPECT_TRUE(type.conformsTo(QStringLiteral("public.image")));
        }
    }
    EXPECT_FALSE(types.contains(PictureType::layerPackage()));
    EXPECT_FALSE(types.contains(QStringLiteral("public.mpeg-4")));
}

// The stated size, turned by the header's orientation, is the size the decoder's upright
// picture has, for every type that can state a turn: where the header's size is the stored one
// (JPEG, TIFF, PNG, WebP, a raw's sensor) it is turned, where it is already upright (HEIF) not.
TEST(PictureHeader, TheStatedSizeTurnedByItsOrientationIsTheUprightPicturesSize)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("probe-orientation"));
    const QString source = savePng(folder, QStringLiteral("source.png"), TestImages::asymmetric(40, 30));
    // A copy of the source in another format, then EXIF orientation 6 written by exiftool.
    auto turned = [&](const QString &name) {
        const QString out = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(run(QStringLiteral("convert"), {source, out}));
        // With -n exiftool takes 6 as the stored number, not as a description in words.
        // -overwrite_original keeps the result at the same path, which is read next.
        EXPECT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                     QStringLiteral("-n"), QStringLiteral("-Orientation=6"), out}));
        return read(out);
    };
    struct Case {
        const char *name;
        std::function<QByteArray()> bytes;
        // What the probe must report, which is not always the number written into the file; see
        // the HEIC case.
        int orientation;
    };
    const QList<Case> cases{
        {"JPEG", [&] { return turned(QStringLiteral("turned.jpg")); }, 6},
        {"TIFF", [&] { return turned(QStringLiteral("turned.tiff")); }, 6},
        {"PNG", [&] { return turned(QStringLiteral("turned.png")); }, 6},
        {"WebP", [&] { return turned(QStringLiteral("turned.webp")); }, 6},
        {"JPEG without orientation", [&] { return saved(TestImages::asymmetric(40, 30), "jpg"); }, 1},
        {"HEIC turned by its transform",
         [&] {
             // Orientation 6 is written here as well, yet the probe is expected to state 1, so the
             // loop compares the header's size without swapping it.
             const QString out = folder + QStringLiteral("/turned.heic");
             EXPECT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), source,
                                                          QStringLiteral("-o"), out}));
             EXPECT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                          QStringLiteral("-n"), QStringLiteral("-Orientation=6"), out}));
             return read(out);
         },
         1},
        {"DNG turned a quarter clockwise", [] { return makeDng(64, 48, 6); }, 6},
        {"DNG turned a quarter anticlockwise", [] { return makeDng(64, 48, 8); }, 8},
        {"DNG upside down", [] { return makeDng(64, 48, 3); }, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        ASSERT_FALSE(bytes.isEmpty());
        const std::optional<PictureHeader> probed = probePictureHeader(bytes, true);
        // Both sides are optional and are dereferenced just below, so a header without one of them
        // has to stop here.
        ASSERT_TRUE(probed && probed->width && probed->height);
        EXPECT_EQ(probed->orientation, c.orientation);
        QSize shown(int(*probed->width), int(*probed->height));
        // Orientation 6 turns 40 x 30 into 30 x 40, and 8 turns the DNG's 64 x 48 into 48 x 64.
        // Orientation 3 is a half turn and keeps 64 x 48.
        if (orientationSwapsAxes(probed->orientation))
            shown.transpose();
        // The longest side in these cases is 64, far below 4096, so the thumbnail is not shrunk
        // and its size can be compared exactly.
        const Result<QImage> thumbnail = decodeThumbnail(bytes, 4096);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), shown);
    }
}
