// 8-bit PNGs whose rows are unfiltered in one piece decode like their Adam7 twins, which libpng
// reads pass by pass, for every filter, with and without alpha, with the image data in one chunk
// or many, and with the gamma chunks that change libpng's output or leave it as it is; a large
// picture too, whose rows are inflated into its own memory over many pages.
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

using namespace DecodeFixtures;

namespace {

// Every row, column and channel differs, with steps large and small and a channel of noise, so
// that each filter's predictor picks every one of its neighbours somewhere, ties included. A
// translucent picture has runs of opaque pixels too, on each row at another place.
QImage pattern(int width, int height, bool translucent)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    QRandomGenerator noise(3);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = uchar(x * 7 + y * 3 + ((x * y) % 5) * 40);
            p[1] = uchar((y * 9 + 3) ^ (x * 5));
            p[2] = uchar(noise.bounded(256));
            const bool opaque = !translucent || (x + y) % 13 < 6;
            p[3] = opaque ? 255 : uchar(255 - ((x * 3 + y * 11) % 230));
        }
    }
    return image;
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

// The image data of rows as zlib keeps it without compressing: stored blocks and the Adler-32.
QByteArray stored(const QByteArray &rows)
{
    QByteArray zlib("\x78\x01", 2);
    for (qsizetype at = 0; at < rows.size() || at == 0; at += 65535) {
        const quint16 length = quint16(std::min<qsizetype>(65535, rows.size() - at));
        zlib.append(char(at + length >= rows.size() ? 1 : 0));
        zlib.append(char(length & 0xFF)).append(char(length >> 8));
        zlib.append(char(~length & 0xFF)).append(char((~length >> 8) & 0xFF));
        zlib.append(rows.mid(at, length));
    }
    quint32 a = 1, b = 0;
    for (const char byte : rows) {
        a = (a + quint8(byte)) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(zlib, (b << 16) | a);
    return zlib;
}

// The filter of type `type` applied to one row of `bpp`-byte pixels, against the row above.
QByteArray filtered(int type, const QByteArray &row, const QByteArray &above, int bpp)
{
    QByteArray out(row.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < row.size(); ++i) {
        const int x = quint8(row[i]), a = i >= bpp ? quint8(row[i - bpp]) : 0, b = quint8(above[i]);
        const int c = i >= bpp ? quint8(above[i - bpp]) : 0;
        int predicted = 0;
        if (type == 1)
            predicted = a;
        else if (type == 2)
            predicted = b;
        else if (type == 3)
            predicted = (a + b) / 2;
        else if (type == 4) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
        out[i] = char(x - predicted);
    }
    return out;
}

// A plain (not interlaced) 8-bit PNG of a straight RGBA picture, as RGB (colour type 2) or RGBA
// (6), each row with the filter `filterOf` gives it; a gAMA chunk when asked; the image data cut
// into chunks of at most `piece` bytes.
QByteArray plainPng(const QImage &picture, int colorType, const std::function<int(int)> &filterOf,
                    std::optional<quint32> gamma, qsizetype piece)
{
    const int bpp = colorType == 6 ? 4 : 3;
    QByteArray rows, above(qsizetype(picture.width()) * bpp, char(0));
    for (int y = 0; y < picture.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < picture.width(); ++x)
            row.append(reinterpret_cast<const char *>(picture.constScanLine(y)) + 4 * x, bpp);
        const int type = filterOf(y);
        rows.append(char(type)).append(filtered(type, row, above, bpp));
        above = row;
    }
    QByteArray ihdr;
    putBe32(ihdr, quint32(picture.width()));
    putBe32(ihdr, quint32(picture.height()));
    ihdr.append(char(8)).append(char(colorType)).append(QByteArray(3, char(0)));
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    chunk(out, "IHDR", ihdr);
    if (gamma) {
        QByteArray value;
        putBe32(value, *gamma);
        chunk(out, "gAMA", value);
    }
    const QByteArray data = stored(rows);
    for (qsizetype at = 0; at < data.size(); at += piece)
        chunk(out, "IDAT", data.mid(at, piece));
    chunk(out, "IEND", {});
    return out;
}

// The file again with only IHDR, a gAMA chunk when asked (its value × 100000) and the image
// data cut into chunks of at most `piece` bytes.
QByteArray rebuilt(const QByteArray &png, std::optional<quint32> gamma, qsizetype piece)
{
    QByteArray ihdr, idat;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = be32(png, at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR")
            ihdr = png.mid(at + 8, length);
        else if (type == "IDAT")
            idat += png.mid(at + 8, length);
        at += length + 12;
    }
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    chunk(out, "IHDR", ihdr);
    if (gamma) {
        QByteArray value;
        putBe32(value, *gamma);
        chunk(out, "gAMA", value);
    }
    for (qsizetype at = 0; at < idat.size(); at += piece)
        chunk(out, "IDAT", idat.mid(at, piece));
    chunk(out, "IEND", {});
    return out;
}

// ImageMagick's Adam7 copy of a picture file, which libpng reads pass by pass.
QString interlacedCopy(const QString &source, const QString &out, int colorType)
{
    run(QStringLiteral("convert"), {source, QStringLiteral("-define"), QStringLiteral("png:bit-depth=8"),
                                    QStringLiteral("-define"), QStringLiteral("png:color-type=%1").arg(colorType),
                                    QStringLiteral("-interlace"), QStringLiteral("PNG"), out});
    return out;
}

} // namespace

TEST(PictureDecoderPngRows, PlainFilesDecodeLikeTheirInterlacedTwins)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("png-rows"));
    struct Case {
        int colorType;  // 2 RGB, 6 RGBA
        int filter;     // 0–4 for every row; 5 for the five in turn
        std::optional<quint32> gamma;
        qsizetype piece;
    };
    constexpr qsizetype whole = 1 << 20;
    const Case cases[] = {
        {2, 0, {}, whole}, {2, 1, {}, whole}, {2, 2, {}, whole}, {2, 3, {}, whole}, {2, 4, {}, whole},
        {2, 5, {}, whole}, {6, 0, {}, whole}, {6, 1, {}, whole}, {6, 2, {}, whole}, {6, 3, {}, whole},
        {6, 4, {}, whole}, {6, 5, {}, whole},
        {6, 5, {}, 97},                                  // many small chunks
        {2, 5, 45455, whole}, {6, 5, 45455, whole},      // sRGB's gamma: nothing to correct
        {2, 5, 100000, whole}, {6, 5, 45000, whole},     // gamma libpng corrects
    };
    // The rows are inflated into the end of the picture's memory and unfiltered over it: at the
    // large size, its bottom rows' pixels lie over inflated rows read just before. Rows are
    // unfiltered four pixels at a time where sixteen bytes lie within them and one by one after:
    // the narrow widths end at each place in a block.
    const QSize sizes[] = {{1, 9}, {2, 7}, {3, 8}, {4, 6}, {5, 9}, {6, 7}, {7, 8}, {9, 5}, {67, 41}, {1100, 960}};
    for (const QSize size : sizes)
    for (const bool translucent : {false, true}) {
        const QImage picture = pattern(size.width(), size.height(), translucent);
        const int colorType = translucent ? 6 : 2;
        const QString name = QStringLiteral("%1-%2.png").arg(colorType).arg(size.width());
        const QString source = savePng(folder, QStringLiteral("source") + name, picture);
        const QByteArray adam7 = read(interlacedCopy(source, folder + QStringLiteral("/adam7-") + name, colorType));
        for (const Case &c : cases) {
            // The large picture with the filters that read the row above, one kind each and in
            // turn; chunks and gamma make no difference there.
            if (c.colorType != colorType || (size.width() > 100 && (c.piece != whole || c.gamma || c.filter < 2)))
                continue;
            SCOPED_TRACE(testing::Message() << size.width() << " × " << size.height() << ", colour type "
                                            << c.colorType << ", filter " << c.filter << ", gamma "
                                            << (c.gamma ? int(*c.gamma) : 0) << ", piece " << c.piece);
            const auto filterOf = [&c](int y) { return c.filter < 5 ? c.filter : y % 5; };
            const auto expected = decodePicture(rebuilt(adam7, c.gamma, c.piece));
            const auto actual = decodePicture(plainPng(picture, c.colorType, filterOf, c.gamma, c.piece));
            ASSERT_TRUE(expected.has_value());
            ASSERT_TRUE(actual.has_value());
            EXPECT_FALSE(actual->incomplete);
            EXPECT_TRUE(TestImages::imagesNear(actual->frames.first().image, expected->frames.first().image, 0));
            if (!c.gamma || *c.gamma == 45455) {
                EXPECT_TRUE(TestImages::imagesNear(actual->frames.first().image,
                                                   picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied), 0));
            }
        }
    }
}

// A filter type that does not exist: the rows before it come out, the rest transparent, as
// libpng reads them, at a small size and a large one.
TEST(PictureDecoderPngRows, BrokenDataGivesTheRowsBeforeTheBreak)
{
    for (const QSize size : {QSize(50, 40), QSize(1100, 960)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " × " << size.height());
        const QImage picture = pattern(size.width(), size.height(), false);
        const int broken = size.height() / 4;
        const QByteArray badFilter =
            plainPng(picture, 2, [broken](int y) { return y == broken ? 9 : y % 5; }, std::nullopt, 1 << 20);
        const auto decoded = decodePicture(badFilter);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(decoded->incomplete);
        const QImage image = decoded->frames.first().image;
        EXPECT_TRUE(TestImages::imagesNear(image.copy(0, 0, size.width(), broken),
                                           picture.copy(0, 0, size.width(), broken).convertToFormat(QImage::Format_RGBA8888_Premultiplied)));
        EXPECT_EQ(image.pixelColor(5, broken + 10).alpha(), 0);
    }
}
