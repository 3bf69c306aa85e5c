/*
 * Builds short picture sequences, encodes them as GIF or PNG with encodePicture, and checks the
 * bytes from several sides. The GIF and PNG walkers in EncodeFixtures look at the block structure,
 * command-line tools act as independent readers, and decodePicture must return the frames, delays
 * and loop count that went in. The tests share no state: each builds its own frames from the two
 * small helpers. Size checks use ASSERT wherever later lines index into the result, because a
 * failed tool run yields empty bytes.
 */
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "EncodeFixtures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtEndian>

using namespace EncodeFixtures;

namespace {

// Source composition makes the box replace the background, alpha included. With the default
// blending, a Qt::transparent box would leave the background as it was, and the tests that need a
// hole would have none.
QImage square(int size, QColor background, QRect box, QColor boxColor)
{
    QImage image = TestImages::filled(size, size, background);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(box, boxColor);
    return image;
}

// The two delays differ so that swapped or repeated timing shows. In GIF's hundredths of a second,
// 0.1 becomes 10 and 0.25 becomes 25. Each call draws the same pixels again, so a test can call
// this once for the input and again for the expected images.
QList<TimedImage> twoFrames()
{
    return {TimedImage{square(12, Qt::red, QRect(0, 0, 4, 4), Qt::white), 0.1},
            TimedImage{square(12, Qt::blue, QRect(6, 6, 4, 4), Qt::yellow), 0.25}};
}

// Reads four bytes at any offset, aligned or not. There is no bounds check: the caller must know
// that at + 4 lies within the data.
quint32 bigEndian(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

} // namespace

TEST(EncodeGif, LoopCountOneWritesDelaysButNoLoopBlock)
{
    // One play is what a GIF without a loop block already means, so the count is expressed by
    // leaving the block out.
    const Result<QByteArray> bytes = encodePicture(twoFrames(), 1, PictureType::gif(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes);
    const GifLayout layout = gifLayout(*bytes);
    EXPECT_TRUE(layout.wellFormed);
    EXPECT_EQ(layout.version, "GIF89a");
    EXPECT_FALSE(layout.loopCount.has_value());
    // Searches the raw bytes as well, so the result does not rest on the block walker alone.
    EXPECT_FALSE(bytes->contains("NETSCAPE"));
    ASSERT_EQ(layout.delays.size(), 2);
    EXPECT_EQ(layout.delays[0], 10);
    EXPECT_EQ(layout.delays[1], 25);

    const QString path = saveBytes(QStringLiteral("once.gif"), *bytes);
    // %T is a frame's delay in hundredths of a second. The format is printed once per frame, so
    // the comma follows the last value too.
    EXPECT_EQ(tool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%T,"), path}), "10,25,");
    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 2);
    EXPECT_DOUBLE_EQ(decoded->frames[0].delay, 0.1);
    EXPECT_DOUBLE_EQ(decoded->frames[1].delay, 0.25);
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames[1].image, twoFrames()[1].image));
}

TEST(EncodeGif, LoopCountsOtherThanOneAreWrittenAsGiven)
{
    // 0 stands for endless repetition. 1 is absent here because it writes no block, which the test
    // above covers.
    for (int loops : {0, 3}) {
        SCOPED_TRACE(loops);
        const Result<QByteArray> bytes = encodePicture(twoFrames(), loops, PictureType::gif(), std::nullopt, 0.92);
        ASSERT_TRUE(bytes);
        const GifLayout layout = gifLayout(*bytes);
        EXPECT_TRUE(layout.wellFormed);
        // An empty optional never equals a number, so a missing loop block fails here as well.
        EXPECT_EQ(layout.loopCount, loops);
        const QString verbose = QString::fromUtf8(
            tool(QStringLiteral("identify"), {QStringLiteral("-verbose"), saveBytes(QStringLiteral("loop.gif"), *bytes) + QStringLiteral("[0]")}));
        // ImageMagick counts plays: the block's repeat count plus the first showing.
        EXPECT_TRUE(verbose.contains(QStringLiteral("Iterations: %1\n").arg(loops == 0 ? 0 : loops + 1)));
        // Our decoder reports the block's own number: for 3, ImageMagick's line says 4 while
        // loopCount stays 3.
        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->loopCount, loops);
    }
}

TEST(EncodeGif, OneFrameIsAPlainGif89aWithoutTimingOrLoop)
{
    // The loop argument is 0, which writes a loop block for several frames. With a single frame it
    // must have no effect.
    const Result<QByteArray> bytes = encodePicture({twoFrames().first()}, 0, PictureType::gif(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith("GIF89a"));
    const GifLayout layout = gifLayout(*bytes);
    EXPECT_TRUE(layout.wellFormed);
    EXPECT_FALSE(layout.loopCount.has_value());
    // The walker adds one entry per image, so the list has one element even though that element is
    // empty.
    ASSERT_EQ(layout.delays.size(), 1);
    EXPECT_FALSE(layout.delays[0].has_value());  // opaque: no control block at all
    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames.first().image, twoFrames().first().image));
}

TEST(EncodeGif, GradientWithAHoleKeepsTransparencyAndAQuantisedPalette)
{
    // A smooth two-axis gradient: a fixed palette would band it, a quantised one follows it.
    QImage image(96, 64, QImage::Format_RGBA8888_Premultiplied);
    // Red runs from 30 to 220, green from 90 to 153 and blue from 200 down to 105. Red depends on
    // x and green on y, so all 96 * 64 = 6144 pixels start with different colours, far more than
    // the 256 a GIF palette can hold.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            image.setPixelColor(x, y, QColor(30 + 2 * x, 90 + y, 200 - x));
    {
        // The inner scope ends the painter before the image is copied into a TimedImage.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRect(30, 20, 24, 16), Qt::transparent);
        // Source stores the alphas 100 and 200 as given. Blended over the opaque gradient, both
        // patches would come out with alpha 255 and the threshold would go untested.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 60, 8, 4), QColor(255, 255, 255, 100));  // under half: see-through
        painter.fillRect(QRect(88, 60, 8, 4), QColor(10, 10, 10, 200));    // over half: opaque
    }
    const Result<QByteArray> bytes = encodePicture({TimedImage{image, 0.1}}, 0, PictureType::gif(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes);
    const GifLayout layout = gifLayout(*bytes);
    ASSERT_EQ(layout.transparentIndex.size(), 1);
    EXPECT_TRUE(layout.transparentIndex[0].has_value());

    const QString path = saveBytes(QStringLiteral("hole.gif"), *bytes);
    const QByteArray rgba = magickRgba(path);
    ASSERT_EQ(rgba.size(), 96 * 64 * 4);
    // Four bytes per pixel with alpha last: (40, 28) is byte (28 * 96 + 40) * 4 + 3 = 10915.
    const auto alphaAt = [&](int x, int y) { return uchar(rgba[(qsizetype(y) * 96 + x) * 4 + 3]); };
    // The four probes are the cleared hole, the patch with alpha 100, the patch with alpha 200 and
    // the plain gradient. GIF alpha is all or nothing, so only 0 and 255 can come back.
    EXPECT_EQ(alphaAt(40, 28), 0);
    EXPECT_EQ(alphaAt(2, 62), 0);
    EXPECT_EQ(alphaAt(90, 62), 255);
    EXPECT_EQ(alphaAt(10, 10), 255);

    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded);
    const QImage back = decoded->frames.first().image;
    EXPECT_EQ(TestImages::pixel(back, 40, 28).alpha(), 0);
    QSet<QRgb> colours;
    double error = 0;
    int counted = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const QColor c = TestImages::pixel(back, x, y);
            // See-through pixels have no meaningful colour, so they count neither as palette
            // entries nor as error.
            if (c.alpha() == 0)
                continue;
            EXPECT_EQ(c.alpha(), 255);
            colours.insert(c.rgb());
            // The repainted patches lie in rows 60 to 63, so only the rows above are compared.
            // With the 24 by 16 hole skipped, that leaves 96 * 60 - 384 = 5376 pixels.
            if (y < 60) {
                const QColor want = TestImages::pixel(image, x, y);
                error += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green())
                         + std::abs(c.blue() - want.blue());
                ++counted;
            }
        }
    // More than 64 distinct colours shows that the palette follows the gradient; 256 is the most
    // one GIF colour table can hold.
    EXPECT_GT(colours.size(), 64);
    EXPECT_LE(colours.size(), 256);
    // The sum covers three channels per pixel, hence the 3.0. The mean may stay just under 3
    // levels out of 255.
    EXPECT_LT(error / (3.0 * counted), 3.0);
}

TEST(EncodeGif, EveryFrameGetsItsOwnPaletteAndClearsTheOneBefore)
{
    // The second frame shares no colour with the first and has a hole where the first is red.
    QImage second = square(12, Qt::green, QRect(0, 0, 6, 6), Qt::transparent);
    const Result<QByteArray> bytes = encodePicture({TimedImage{TestImages::filled(12, 12, Qt::red), 0.1},
                                                    TimedImage{second, 0.1}},
                                                   0, PictureType::gif(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes);
    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 2);
    // Our decoder must show the hole too: red left over from the first frame would differ from the
    // wanted image.
    EXPECT_TRUE(TestImages::imagesNear(decoded->frames[1].image, second));
    const QString path = saveBytes(QStringLiteral("two.gif"), *bytes);
    // -coalesce turns each frame into the full picture a viewer would see at that moment, and
    // -delete 0 then drops the first. Only the second remains, so the output is 12 * 12 * 4 = 576
    // bytes.
    const QByteArray coalesced = tool(QStringLiteral("convert"), {path, QStringLiteral("-coalesce"), QStringLiteral("-delete"),
                                                                  QStringLiteral("0"), QStringLiteral("-depth"), QStringLiteral("8"),
                                                                  QStringLiteral("rgba:-")});
    ASSERT_EQ(coalesced.size(), 12 * 12 * 4);
    EXPECT_EQ(uchar(coalesced[3]), 0);            // the hole, not the red underneath
    // Byte 573 is the green channel of the bottom right pixel, which lies outside the hole.
    EXPECT_EQ(uchar(coalesced[(11 * 12 + 11) * 4 + 1]), 255);
}

TEST(EncodeApng, OneFrameIsAnOrdinaryPng)
{
    // A lone frame drops the loop count as GIF does, so none of the three animation chunk types
    // may appear.
    const Result<QByteArray> bytes = encodePicture({twoFrames().first()}, 0, PictureType::png(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes);
    for (const PngChunk &chunk : pngChunks(*bytes))
        EXPECT_TRUE(chunk.type != "acTL" && chunk.type != "fcTL" && chunk.type != "fdAT") << chunk.type.toStdString();
    EXPECT_TRUE(TestImages::imagesNear(QImage::fromData(*bytes, "PNG"), twoFrames().first().image));
}

TEST(EncodeApng, FramesDelaysAndPlaysReachFfmpegAndOurDecoder)
{
    QList<TimedImage> frames = twoFrames();
    // A see-through frame must replace the one before, not blend over it.
    frames.append(TimedImage{square(12, QColor(0, 255, 0, 128), QRect(2, 2, 3, 3), Qt::transparent), 0.5});
    // 0 is endless and 4 a finite count. PNG stores the number of plays directly, so both are
    // expected back unchanged.
    for (int loops : {0, 4}) {
        SCOPED_TRACE(loops);
        const Result<QByteArray> bytes = encodePicture(frames, loops, PictureType::png(), std::nullopt, 0.92);
        ASSERT_TRUE(bytes);

        const QList<PngChunk> chunks = pngChunks(*bytes);
        QList<QByteArray> order;
        for (const PngChunk &chunk : chunks)
            order.append(chunk.type);
        ASSERT_GE(order.size(), 7);
        EXPECT_EQ(order.first(), "IHDR");
        EXPECT_EQ(order.last(), "IEND");
        EXPECT_LT(order.indexOf("acTL"), order.indexOf("IDAT"));
        EXPECT_LT(order.indexOf("fcTL"), order.indexOf("IDAT"));  // the default image is frame 0
        EXPECT_EQ(order.count("fcTL"), 3);
        // Frame 0 lives in IDAT, and each of the two later frames needs at least one fdAT. An
        // encoder may split a frame over several, so the count has no upper limit.
        EXPECT_GE(order.count("fdAT"), 2);
        // The acTL data holds two 32-bit numbers: the frame count at offset 0 and the number of
        // plays at offset 4.
        const PngChunk &control = chunks[order.indexOf("acTL")];
        EXPECT_EQ(bigEndian(control.data, 0), 3u);
        EXPECT_EQ(bigEndian(control.data, 4), quint32(loops));
        // Sequence numbers run over fcTL and fdAT without gaps.
        quint32 expected = 0;
        // Both chunk types begin with their sequence number. Three fcTL and two fdAT would carry 0
        // to 4 in file order; IDAT has no such number and is passed over.
        for (const PngChunk &chunk : chunks)
            if (chunk.type == "fcTL" || chunk.type == "fdAT") {
                EXPECT_EQ(bigEndian(chunk.data, 0), expected++);
            }

        const QString path = saveBytes(QStringLiteral("anim.png"), *bytes);
        // -count_frames makes ffprobe decode the stream and count what it gets, instead of
        // repeating the number in acTL.
        const QByteArray counted = tool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                                    QStringLiteral("apng"), QStringLiteral("-count_frames"),
                                                                    QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                                                                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
        EXPECT_EQ(counted.trimmed(), "3");
        // ImageMagick reads the file as a still PNG here, which shows that readers without
        // animation support still find a valid default image.
        EXPECT_EQ(identify(path).width, 12);

        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->frames.size(), 3);
        EXPECT_EQ(decoded->loopCount, loops);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(TestImages::imagesNear(decoded->frames[i].image, frames[i].image, 1));
            EXPECT_DOUBLE_EQ(decoded->frames[i].delay, frames[i].delay);
        }
    }
}

TEST(EncodeApng, FramesOfAnotherSizeSitAtTheTopLeft)
{
    // The first frame sets the canvas to 8 by 6, and the second covers only part of it.
    const QList<TimedImage> frames{TimedImage{TestImages::filled(8, 6, Qt::red), 0.1},
                                   TimedImage{TestImages::filled(4, 4, Qt::blue), 0.1}};
    for (const QString &type : {PictureType::png(), PictureType::gif()}) {
        SCOPED_TRACE(type.toStdString());
        const Result<QByteArray> bytes = encodePicture(frames, 0, type, std::nullopt, 0.92);
        ASSERT_TRUE(bytes);
        const Result<DecodedPicture> decoded = decodePicture(*bytes);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->frames.size(), 2);
        const QImage second = decoded->frames[1].image;
        // Decoded frames have the size of the canvas, not of the image that was passed in.
        ASSERT_EQ(second.size(), QSize(8, 6));
        // (1, 1) lies inside the 4 by 4 image and must be blue. (6, 5) lies outside and must be
        // transparent; red there would mean the first frame was still showing.
        EXPECT_EQ(TestImages::pixel(second, 1, 1), QColor(Qt::blue));
        EXPECT_EQ(TestImages::pixel(second, 6, 5).alpha(), 0);
    }
}
