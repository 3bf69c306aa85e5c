/*
 * Checks that 16-bit Adam7 PNGs decode to the same picture as files with the same pixels stored
 * row by row. ramp() draws a 16-bit picture, save16() writes it, and converted() has ImageMagick
 * make a plain and an interlaced copy of it. The first test compares such pairs for four colour
 * types. The second joins the image data of whole PNG files into animations with animationOf() and
 * compares them frame by frame. Where the colours were kept, the result is also held against the
 * drawn picture, which catches a mistake that both ways of decoding share.
 */
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <gtest/gtest.h>

using namespace DecodeFixtures;

namespace {

// Every row, column and channel differs, so a shifted or wrapped row shows; the samples use all
// 16 bits, so the reduction to 8 is exercised too.
QImage ramp(int width, int height, bool translucent)
{
    // Four 16-bit samples a pixel, hence the quint16 pointer and the step of 4 * x below.
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto *p = reinterpret_cast<quint16 *>(image.scanLine(y)) + 4 * x;
            // Multiplying by 257 repeats an 8-bit value in both bytes, and the added 101 makes
            // them differ. At x = 3, y = 4 the value is 25, giving 6425 + 101 = 6526, or bytes 25
            // and 126.
            p[0] = quint16(uchar(x * 7 + y) * 257 + 101);
            p[1] = quint16(uchar(y * 9 + 3) * 257 + 37);
            p[2] = quint16(uchar((x + y) * 5) * 257);
            // The remainder runs from 0 to 199, so alpha lies between 56 * 257 - 77 = 14315 and
            // 255 * 257 - 77 = 65458: never empty, and never quite opaque.
            p[3] = translucent ? quint16((255 - ((x * 3 + y * 11) % 200)) * 257 - 77) : 65535;
        }
    return image;
}

// The picture as an 8-bit decoder gives it: samples reduced first, then premultiplied.
QImage eightBit(const QImage &deep)
{
    // Each conversion rounds, so doing them in the other order could give slightly different
    // samples.
    return deep.convertToFormat(QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// Qt's PNG writer keeps 16 bits per sample for Format_RGBA64, so the low bytes reach ImageMagick.
// The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
QString save16(const QString &folder, const QString &name, const QImage &image)
{
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// ImageMagick's copy at 16 bits per sample of a PNG colour type: 0 grey, 4 grey and alpha,
// 2 RGB, 6 RGBA.
QString converted(const QString &source, const QString &out, int colorType, bool interlaced)
{
    QStringList args{source};
    // Bit 2 of a PNG colour type means colour: 2 and 6 have it, 0 and 4 do not and need their
    // pixels turned grey first.
    if (!(colorType & 2))
        args << QStringLiteral("-colorspace") << QStringLiteral("Gray");
    // Depth and colour type are spelled out because ImageMagick may otherwise choose a smaller
    // form that holds the same pixels. The output path has to come last.
    args << QStringList{QStringLiteral("-define"), QStringLiteral("png:bit-depth=16"),
                     QStringLiteral("-define"), QStringLiteral("png:color-type=%1").arg(colorType),
                     QStringLiteral("-interlace"), interlaced ? QStringLiteral("PNG") : QStringLiteral("None"),
                     QStringLiteral("-define"), QStringLiteral("png:exclude-chunks=date,time"), out};
    run(QStringLiteral("convert"), args);
    return out;
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

// The IHDR data and the joined IDAT data of a PNG file.
std::pair<QByteArray, QByteArray> headerAndData(const QByteArray &png)
{
    QByteArray ihdr, idat;
    // Starts after the 8-byte signature. A chunk is its data plus 12 bytes of length, type and
    // checksum, so IHDR with 13 bytes at offset 8 puts the next chunk at 33. The checksums are
    // skipped, not verified.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = be32(png, at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR")
            ihdr = png.mid(at + 8, length);
        else if (type == "IDAT")
            idat += png.mid(at + 8, length);
        at += length + 12;
    }
    return {ihdr, idat};
}

// An animated PNG whose frames are the image data of whole PNG files sharing one header: the
// first as IDAT, the others as fdAT.
QByteArray animationOf(const QList<QByteArray> &pngs)
{
    // The list must not be empty. This one header serves the whole animation.
    const QByteArray ihdr = headerAndData(pngs.first()).first;
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    chunk(out, "IHDR", ihdr);
    QByteArray actl;
    putBe32(actl, quint32(pngs.size()));
    // A play count of 0 repeats the animation without end.
    putBe32(actl, 0);
    chunk(out, "acTL", actl);
    // fcTL and fdAT chunks share one run of numbers, and IDAT takes none. Three frames give fcTL
    // 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    quint32 sequence = 0;
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        const auto [header, data] = headerAndData(pngs.at(i));
        // A frame has no place for its own bit depth, colour type or interlacing, so data made
        // under another header would be misread.
        EXPECT_EQ(header, ihdr);
        QByteArray fctl;
        putBe32(fctl, sequence++);
        fctl.append(ihdr.left(8));                  // width and height
        putBe32(fctl, 0);                           // x
        putBe32(fctl, 0);                           // y
        fctl.append("\x00\x01\x00\x0A", 4);         // 1/10 s
        fctl.append("\x00\x00", 2);                 // no disposal, source blend
        chunk(out, "fcTL", fctl);
        if (i == 0) {
            // With an fcTL before it, the IDAT picture counts as the animation's first frame.
            chunk(out, "IDAT", data);
        } else {
            QByteArray fdat;
            putBe32(fdat, sequence++);
            // Apart from the leading sequence number, fdAT holds what IDAT would: here the
            // complete zlib stream of one source file.
            chunk(out, "fdAT", fdat + data);
        }
    }
    chunk(out, "IEND", {});
    return out;
}

// A failed decode is recorded and gives a null image, so the caller's comparison still runs
// without reading a missing value.
QImage decodedFirst(const QString &path)
{
    const auto decoded = decodePicture(read(path));
    EXPECT_TRUE(decoded.has_value()) << path.toStdString();
    return decoded ? decoded->frames.first().image : QImage();
}

} // namespace

TEST(PictureDecoderInterlaced, SixteenBitInterlacedPngsDecodeLikeTheirPlainTwins)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("interlaced16"));
    struct Case {
        const char *name;
        int colorType;
        bool translucent;
    };
    const Case cases[] = {
        {"grey", 0, false},
        {"grey-alpha", 4, true},
        {"rgb", 2, false},
        {"rgba", 6, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
        // Odd sizes leave partial blocks in every interlace pass.
        const QImage picture = ramp(37, 29, c.translucent);
        const QString source = save16(folder, QString::fromLatin1(c.name) + QStringLiteral("-source.png"), picture);
        const QString plain = converted(source, name + QStringLiteral("-plain.png"), c.colorType, false);
        // Adam7's first pass takes every eighth pixel in both directions: 5 × 4 of these 37 × 29,
        // with the last block only 5 wide and 5 high.
        const QString interlaced = converted(source, name + QStringLiteral("-adam7.png"), c.colorType, true);
        for (const QString &file : {plain, interlaced}) {
            const QByteArray header = headerAndData(read(file)).first;
            // These assertions make sure that the converter wrote what was asked for. If it had
            // dropped to 8 bits or left out the interlacing, the comparison below would pass
            // without testing anything. The size comes first because the next lines index into the
            // header.
            ASSERT_EQ(header.size(), 13);
            ASSERT_EQ(int(header.at(8)), 16);           // bit depth
            ASSERT_EQ(int(header.at(9)), c.colorType);
            ASSERT_EQ(int(header.at(12)), file == interlaced ? 1 : 0);  // Adam7 or none
        }
        const QImage expected = decodedFirst(plain);
        const QImage actual = decodedFirst(interlaced);
        EXPECT_TRUE(TestImages::imagesNear(actual, expected, 1));
        // The grey files lost their colours in the conversion, so only RGB and RGBA can be
        // compared with the drawn picture.
        if (c.colorType == 2 || c.colorType == 6) {
            EXPECT_TRUE(TestImages::imagesNear(actual, eightBit(picture), 1));
        }
    }
}

TEST(PictureDecoderInterlaced, SixteenBitInterlacedAnimationFramesDecodeLikeTheirPlainTwins)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("interlaced16apng"));
    QList<QByteArray> plain, interlaced;
    QList<QImage> sources;
    for (int i = 0; i < 3; ++i) {
        QImage frame = ramp(21, 13, true);
        // ramp() gives the same picture each time; one red pixel, moved along the diagonal, tells
        // the frames apart, so a repeated or swapped frame does not go unnoticed.
        frame.setPixelColor(i, i, QColor(255, 0, 0, 255));  // frames differ
        sources.append(frame);
        const QString source = save16(folder, QStringLiteral("f%1.png").arg(i), frame);
        const QString name = folder + QStringLiteral("/f%1").arg(i);
        plain.append(read(converted(source, name + QStringLiteral("-plain.png"), 6, false)));
        interlaced.append(read(converted(source, name + QStringLiteral("-adam7.png"), 6, true)));
        ASSERT_EQ(int(headerAndData(interlaced.last()).first.at(8)), 16);
    }
    // Both animations are put together in the same way, which leaves the interlacing as their only
    // intended difference.
    const auto expected = decodePicture(animationOf(plain));
    const auto actual = decodePicture(animationOf(interlaced));
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(actual.has_value());
    // The loop below indexes both lists up to 2, so the counts have to be settled first.
    ASSERT_EQ(expected->frames.size(), 3);
    ASSERT_EQ(actual->frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(TestImages::imagesNear(actual->frames.at(i).image, expected->frames.at(i).image, 1));
        // Each frame covers the whole canvas and replaces what was there, so it must match its own
        // source with nothing left over from the frame before.
        EXPECT_TRUE(TestImages::imagesNear(actual->frames.at(i).image,
                                           eightBit(sources.at(i)), 1));
    }
}
