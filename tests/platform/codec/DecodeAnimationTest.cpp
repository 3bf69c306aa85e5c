/*
 * Checks that animated GIF, APNG and WebP files decode into complete, composed frames, each with a
 * delay in seconds, and a loop count. The input comes from command-line tools or is put together
 * by makeApng(). Expected pictures come from ImageMagick's coalesced output, from the images fed
 * in, or from QPainter repeating the composition. Damaged files are made by cutting or overwriting
 * a valid one; they show that the frames before the damage survive while the "Frames" fact still
 * gives the file's own count.
 */
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace DecodeFixtures;

namespace {

QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

// Transparent pixels carry no colour: compare premultiplied.
QImage premultipliedCopy(const QImage &image) { return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied); }

// Works on its own copy of the bytes, so the caller can go on using the original; a GIF without
// the block comes back unchanged.
QByteArray withoutLoopBlock(QByteArray gif)
{
    // The length is given by hand: 3 header bytes and 11 letters make 14. With a size byte, 3 data
    // bytes and a terminator the whole block is the 19 bytes removed below.
    const qsizetype at = gif.indexOf(QByteArray("\x21\xFF\x0BNETSCAPE2.0", 14));
    if (at >= 0)
        gif.remove(at, 19);  // the extension header, the 3-byte sub-block and its terminator
    return gif;
}

} // namespace

TEST(PictureDecoderAnimation, GifFramesMatchImageMagicksCoalescedFrames)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("gif"));
    const QString gif = folder + QStringLiteral("/anim.gif");
    // A full red frame, then partial frames with each disposal, one with transparent pixels.
    QStringList build = args({"-dispose", "none", "-delay", "0", "-size", "40x30", "xc:#ff0000",
                              "-dispose", "previous", "-delay", "2", "-page", "40x30+5+5", "-size", "10x10", "xc:#0000ff",
                              "-dispose", "background", "-delay", "10", "-page", "40x30+15+8",
                              "(", "-size", "12x8", "xc:none", "-fill", "#00ff00", "-draw", "rectangle 0,0 5,7", ")",
                              "-dispose", "none", "-delay", "5", "-page", "40x30+2+20", "-size", "8x6", "xc:#ffff00",
                              "-dispose", "none", "-delay", "7", "-page", "40x30+30+0", "-size", "6x6", "xc:#ffffff",
                              "-loop", "3"});
    build << gif;
    ASSERT_TRUE(run(QStringLiteral("convert"), build));
    // Coalescing draws each partial frame onto the full 40 x 30 canvas and applies the disposals,
    // so frame-0.png to frame-4.png are a reference made independently of the decoder.
    ASSERT_TRUE(run(QStringLiteral("convert"), {gif, QStringLiteral("-coalesce"), folder + QStringLiteral("/frame-%d.png")}));

    const QByteArray bytes = read(gif);
    const auto decoded = decodePicture(bytes);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->frames.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QImage reference = load(QStringLiteral("%1/frame-%2.png").arg(folder).arg(i));
        EXPECT_TRUE(TestImages::imagesNear(premultipliedCopy(decoded->frames.at(i).image), reference));
    }
    // GIF stores delays in hundredths of a second, so 2 becomes 0.02 and 10 becomes 0.1. The first
    // frame's stored 0 is also reported as 0.1.
    const QList<double> delays{0.1, 0.02, 0.1, 0.05, 0.07};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(decoded->frames.at(i).delay, delays.at(i)) << i;
    EXPECT_EQ(decoded->loopCount, 2);  // as stored: ImageMagick writes "-loop 3" as 2 repeats
    EXPECT_EQ(decoded->skippedPages, 0);
    EXPECT_EQ(fact(*decoded, QStringLiteral("Frames")), QStringLiteral("5"));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Stored size")), QStringLiteral("40 \u00D7 30 px"));

    // Without the NETSCAPE block the file stores no loop count: 0.
    const auto unlooped = decodePicture(withoutLoopBlock(bytes));
    ASSERT_TRUE(unlooped.has_value());
    EXPECT_EQ(unlooped->frames.size(), 5);
    EXPECT_EQ(unlooped->loopCount, 0);
}

TEST(PictureDecoderAnimation, GifWithTwoImagesIsAnAnimationAndABrokenLaterFrameKeepsTheFirst)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("gif2"));
    const QString gif = folder + QStringLiteral("/two.gif");
    ASSERT_TRUE(run(QStringLiteral("convert"),
                    args({"-size", "16x16", "xc:red", "xc:blue"}) << gif));
    QByteArray bytes = read(gif);
    const auto two = decodePicture(bytes);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->frames.size(), 2);

    // Cut inside the second image's data: the first frame stays, "Frames" still says 2.
    const qsizetype second = bytes.lastIndexOf(char(0x2C));
    ASSERT_GT(second, 0);
    // 0x2C opens an image descriptor, which is ten bytes long. Keeping 14 bytes from there leaves
    // the descriptor whole but only four bytes of what follows, so the second image is announced
    // and cannot be completed.
    const auto cut = decodePicture(bytes.left(second + 14));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->frames.size(), 1);
    EXPECT_TRUE(TestImages::imagesNear(cut->frames.first().image, TestImages::filled(16, 16, Qt::red)));
    EXPECT_EQ(fact(*cut, QStringLiteral("Frames")), QStringLiteral("2"));
}

TEST(PictureDecoderAnimation, ApngFramesDelaysAndLoopCountFromFfmpeg)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("apng"));
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i) {
        QImage frame = TestImages::filled(24, 16, QColor(20, 40, 60));
        QPainter painter(&frame);
        painter.fillRect(QRect(i * 4, 2, 6, 6), QColor(250, 200, 0));  // a moving square: partial updates
        // Painting has to be finished before the image is shared with the list and saved.
        painter.end();
        frames.append(frame);
        savePng(folder, QStringLiteral("f%1.png").arg(i), frame);
    }
    const QString apng = folder + QStringLiteral("/anim.png");
    // Five pictures a second give each frame the delay of 1/5 = 0.2 s checked below.
    ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-framerate"),
                                               QStringLiteral("5"), QStringLiteral("-i"), folder + QStringLiteral("/f%d.png"),
                                               QStringLiteral("-plays"), QStringLiteral("2"), QStringLiteral("-f"),
                                               QStringLiteral("apng"), apng}));
    const auto decoded = decodePicture(read(apng));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->frames.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(i).image, frames.at(i)));
        EXPECT_DOUBLE_EQ(decoded->frames.at(i).delay, 0.2);
    }
    // APNG stores how often the animation plays, so the 2 given to ffmpeg comes back as it is,
    // unlike the GIF count, which is one lower than the number asked for.
    EXPECT_EQ(decoded->loopCount, 2);
    EXPECT_EQ(fact(*decoded, QStringLiteral("Frames")), QStringLiteral("4"));
}

TEST(PictureDecoderAnimation, ApngDisposeBlendAndDelays)
{
    const QImage red = TestImages::filled(8, 8, Qt::red);
    const QImage halfBlue = TestImages::filled(4, 4, QColor(0, 0, 255, 128));
    const QImage green = TestImages::filled(4, 4, Qt::green);
    // After each image come x, y, delay numerator, delay denominator, dispose and blend. A
    // denominator of 0 counts as 100, so 3 over 0 is 0.03 s. Dispose 0 leaves the frame, 1 clears
    // its area and 2 restores what was there; blend 0 replaces pixels and 1 draws over them.
    const QList<ApngFrame> frames{
        {red, 0, 0, 0, 0, 0, 0},                  // delay 0 -> 0.1
        {halfBlue, 2, 2, 3, 0, 2, 1},             // over, then back to what was there; 3/100 s
        {green, 4, 4, 1, 4, 1, 0},                // replace, then cleared; 1/4 s
        {TestImages::filled(2, 2, Qt::white), 0, 0, 1, 2, 0, 0},
    };
    const auto decoded = decodePicture(makeApng(8, 8, frames, 0));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->frames.size(), 4);

    // The later pictures each start from a copy of this red square: the blue frame is taken back
    // entirely and the green one leaves only a cleared patch.
    QImage expected = red;
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(0).image, expected));
    QImage second = expected;
    {
        // The painter has a block of its own so that it is finished before the image is compared.
        QPainter painter(&second);
        painter.drawImage(2, 2, halfBlue);
    }
    // The allowance of 1 covers the different rounding that two blends of half-transparent blue
    // over red may give.
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(1).image, second, 1));
    QImage third = expected;  // the blue square was disposed to the previous state
    {
        QPainter painter(&third);
        // Source mode writes the pixels without blending them, as blend 0 does.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(4, 4, green);
    }
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(2).image, third));
    QImage fourth = expected;  // the green square was cleared to transparent
    {
        QPainter painter(&fourth);
        // Clear mode makes the area transparent whatever colour is passed. It must be switched
        // back to Source before the white square, or that would be erased as well.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRect(4, 4, 4, 4), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, 2, 2), Qt::white);
    }
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(3).image, fourth));

    const QList<double> delays{0.1, 0.03, 0.25, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(decoded->frames.at(i).delay, delays.at(i)) << i;
    EXPECT_EQ(decoded->loopCount, 0);
}

TEST(PictureDecoderAnimation, ApngBrokenAfterItsFirstFrameKeepsTheFramesRead)
{
    const QList<ApngFrame> frames{{TestImages::filled(6, 6, Qt::red)},
                                  {TestImages::filled(6, 6, Qt::blue)},
                                  {TestImages::filled(6, 6, Qt::green)}};
    // The last argument is the loop count, which has to come through in spite of the damage.
    QByteArray bytes = makeApng(6, 6, frames, 1);
    // Spoil the compressed data of the second frame.
    const qsizetype fdat = bytes.indexOf("fdAT");
    ASSERT_GT(fdat, 0);
    // Offset 8 skips the four letters of the chunk name and the four-byte sequence number, so the
    // overwriting starts with the zlib header. 0xFF is no valid first byte there, since its low
    // four bits must be 8 for deflate. The chunk's CRC is left as it was and no longer matches
    // either.
    for (int i = 8; i < 14; ++i)
        bytes[fdat + i] = char(0xFF);
    const auto decoded = decodePicture(bytes);
    ASSERT_TRUE(decoded.has_value());
    // The third frame is undamaged but is not handed out: the list ends before the first bad
    // frame.
    ASSERT_EQ(decoded->frames.size(), 1);
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, TestImages::filled(6, 6, Qt::red)));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Frames")), QStringLiteral("3"));
    EXPECT_EQ(decoded->loopCount, 1);
}

TEST(PictureDecoderAnimation, AnimatedWebpFramesDelaysAndLoopCount)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("webp"));
    const QImage a = TestImages::asymmetric(20, 14);
    const QImage b = TestImages::filled(20, 14, QColor(10, 200, 30));
    const QImage c = TestImages::filled(20, 14, QColor(0, 0, 0, 0));
    const QString pa = savePng(folder, QStringLiteral("a.png"), a);
    const QString pb = savePng(folder, QStringLiteral("b.png"), b);
    const QString pc = savePng(folder, QStringLiteral("c.png"), c);
    const QString webp = folder + QStringLiteral("/anim.webp");
    ASSERT_TRUE(run(QStringLiteral("img2webp"), {QStringLiteral("-loop"), QStringLiteral("4"), QStringLiteral("-lossless"),
                                                 QStringLiteral("-d"), QStringLiteral("80"), pa, QStringLiteral("-d"),
                                                 QStringLiteral("1"), pb, QStringLiteral("-d"), QStringLiteral("250"), pc,
                                                 QStringLiteral("-o"), webp}));
    // img2webp refuses a duration of 0: write it into the second frame's ANMF chunk.
    QByteArray bytes = read(webp);
    // The inner search finds the first chunk and the outer one starts just past its name, so this
    // is the second frame's chunk.
    const qsizetype anmf = bytes.indexOf("ANMF", bytes.indexOf("ANMF") + 4);
    ASSERT_GT(anmf, 0);
    // The chunk's name and size take 8 bytes; x, y, width and height take 3 bytes each, 12 in all.
    // The 24-bit duration therefore starts at offset 20, and all three of its bytes are cleared.
    for (int i = 0; i < 3; ++i)
        bytes[anmf + 8 + 12 + i] = 0;
    const auto decoded = decodePicture(bytes);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->frames.size(), 3);
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(0).image, a));
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(1).image, b));
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.at(2).image, c));
    // WebP durations are in milliseconds: 80 gives 0.08 and 250 gives 0.25. The zero written above
    // is reported as 0.1, just like a zero delay in GIF or APNG.
    EXPECT_DOUBLE_EQ(decoded->frames.at(0).delay, 0.08);
    EXPECT_DOUBLE_EQ(decoded->frames.at(1).delay, 0.1);
    EXPECT_DOUBLE_EQ(decoded->frames.at(2).delay, 0.25);
    EXPECT_EQ(decoded->loopCount, 4);
    EXPECT_EQ(fact(*decoded, QStringLiteral("Format")), QStringLiteral("WEBP"));
    EXPECT_EQ(fact(*decoded, QStringLiteral("Frames")), QStringLiteral("3"));

    // A still WebP: one frame, delay 0.1.
    const QString still = folder + QStringLiteral("/still.webp");
    ASSERT_TRUE(run(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-lossless"), pa, QStringLiteral("-o"), still}));
    const auto one = decodePicture(read(still));
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->frames.size(), 1);
    EXPECT_TRUE(TestImages::imagesNear(one->frames.first().image, a));
    EXPECT_EQ(one->frames.first().delay, 0.1);
}
