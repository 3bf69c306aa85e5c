// Files cut short inside their first image: the rows that arrived show, the rest is left as
// the format's readers leave it, and the picture says it is incomplete; a cut before the first
// whole row is still refused.
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <QColor>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace DecodeFixtures;

namespace {

// 96 × 192, smooth left to right and top to bottom with some noise, so that every row costs
// bytes in every format and a coarse copy still resembles the picture.
QImage source()
{
    QImage image(96, 192, QImage::Format_RGBA8888);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 2 + int(random.bounded(16)), y + int(random.bounded(16)), 200 - x, 255));
    return image;
}

QColor pixel(const QImage &image, int x, int y)
{
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

enum class Rest {
    transparent,  // PNG, GIF and WebP leave the rows that never came empty
    grey,         // libjpeg fills a baseline file's missing blocks with mid grey
    coarse,       // a progressive JPEG: the whole picture, at the detail of its finished scans
};

struct Case {
    const char *name;
    QString file;
    QString program;
    QStringList arguments;  // $in: the source as PNG; $out: the file
    Rest rest;
    // Where the file is cut; none: at 60 %.
    std::function<qsizetype(const QByteArray &)> cutAt = nullptr;
};

// Half-way into the first chunk of image data: libpng reads such chunks whole.
qsizetype insideFirstIdat(const QByteArray &b)
{
    const qsizetype idat = b.indexOf("IDAT");
    const quint32 length = (quint32(quint8(b[idat - 4])) << 24) | (quint32(quint8(b[idat - 3])) << 16)
                           | (quint32(quint8(b[idat - 2])) << 8) | quint8(b[idat - 1]);
    return idat + 4 + qsizetype(length) / 2;
}

// The offset of the first image's first data sub-block, with two bytes of it.
qsizetype gifImageData(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    qsizetype at = 13;
    if (p[10] & 0x80)
        at += 3 * (qsizetype(1) << ((p[10] & 7) + 1));
    while (at < b.size() && p[at] == 0x21) {  // extensions: label, then sub-blocks
        at += 2;
        while (at < b.size() && p[at] != 0)
            at += 1 + p[at];
        ++at;
    }
    if (at >= b.size() || p[at] != 0x2C)
        return 0;
    const unsigned char flags = p[at + 9];
    at += 10;
    if (flags & 0x80)
        at += 3 * (qsizetype(1) << ((flags & 7) + 1));
    return at + 1 + 1 + 2;  // the code size, the sub-block's length, two of its bytes
}

} // namespace

TEST(PictureDecoderTruncated, TheRowsThatArrivedShowAndThePictureSaysItIsIncomplete)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("truncated"));
    const QString png = savePng(folder, QStringLiteral("source.png"), source());
    const QList<Case> cases = {
        {"baseline JPEG", QStringLiteral("b.jpg"), QStringLiteral("cjpeg"), {"-quality", "90", "-outfile", "$out", "$in"}, Rest::grey},
        {"progressive JPEG", QStringLiteral("p.jpg"), QStringLiteral("cjpeg"),
         {"-quality", "90", "-progressive", "-outfile", "$out", "$in"}, Rest::coarse},
        {"PNG", QStringLiteral("a.png"), QStringLiteral("convert"), {"$in", "$out"}, Rest::transparent},
        {"PNG cut inside its first image chunk", QStringLiteral("a.png"), QStringLiteral("convert"), {"$in", "$out"},
         Rest::transparent, insideFirstIdat},
        {"GIF", QStringLiteral("a.gif"), QStringLiteral("convert"), {"$in", "$out"}, Rest::transparent},
        {"lossless WebP", QStringLiteral("l.webp"), QStringLiteral("cwebp"), {"-quiet", "-lossless", "$in", "-o", "$out"}, Rest::transparent},
        {"lossy WebP", QStringLiteral("y.webp"), QStringLiteral("cwebp"), {"-quiet", "-q", "80", "$in", "-o", "$out"}, Rest::transparent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + QLatin1Char('/') + c.file;
        QStringList arguments = c.arguments;
        for (QString &a : arguments)
            a.replace(QStringLiteral("$in"), png).replace(QStringLiteral("$out"), out);
        // cjpeg reads no PNG: it gets the source as a PPM.
        if (c.program == QLatin1String("cjpeg")) {
            const QString ppm = folder + QStringLiteral("/source.ppm");
            ASSERT_TRUE(run(QStringLiteral("convert"), {png, ppm}));
            arguments.last() = ppm;
        }
        ASSERT_TRUE(run(c.program, arguments));
        const QByteArray bytes = read(out);
        const auto intact = decodePicture(bytes);
        ASSERT_TRUE(intact.has_value());
        ASSERT_FALSE(intact->incomplete);
        const QImage whole = intact->frames.first().image;

        const auto cut = decodePicture(bytes.left(c.cutAt ? c.cutAt(bytes) : bytes.size() * 6 / 10));
        ASSERT_TRUE(cut.has_value());
        EXPECT_TRUE(cut->incomplete);
        ASSERT_EQ(cut->frames.size(), 1);
        const QImage part = cut->frames.first().image;
        ASSERT_EQ(part.size(), whole.size());
        const int last = part.height() - 1;
        for (int x : {0, 47, 95}) {
            if (c.rest == Rest::coarse) {
                // Lower detail, but the same picture: near the intact one at top and bottom.
                EXPECT_TRUE(near(pixel(part, x, 0), pixel(whole, x, 0), 48)) << x;
                EXPECT_TRUE(near(pixel(part, x, last), pixel(whole, x, last), 48)) << x;
                continue;
            }
            EXPECT_EQ(pixel(part, x, 0), pixel(whole, x, 0)) << x;
            if (c.rest == Rest::grey)
                EXPECT_TRUE(near(pixel(part, x, last), QColor(128, 128, 128), 2)) << x;
            else
                EXPECT_EQ(pixel(part, x, last).alpha(), 0) << x;
        }
    }
}

TEST(PictureDecoderTruncated, ACutBeforeTheFirstWholeRowIsRefused)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("truncated-early"));
    const QString png = savePng(folder, QStringLiteral("source.png"), source());
    // Where each file's pixel data starts, and so up to where it holds no row.
    struct Early {
        const char *name;
        QString file;
        QStringList arguments;
        std::function<qsizetype(const QByteArray &)> dataStart;
    };
    const QList<Early> cases = {
        {"JPEG", QStringLiteral("a.jpg"), {png, QStringLiteral("$out")},
         [](const QByteArray &b) { return b.indexOf("\xFF\xDA") + 2 + 12 + 8; }},
        {"PNG", QStringLiteral("a.png"), {png, QStringLiteral("$out")}, [](const QByteArray &b) { return b.indexOf("IDAT") + 8; }},
        {"GIF", QStringLiteral("a.gif"), {png, QStringLiteral("$out")}, gifImageData},
        {"WebP", QStringLiteral("a.webp"), {png, QStringLiteral("$out")}, [](const QByteArray &b) { return b.indexOf("VP8") + 30; }},
    };
    EXPECT_FALSE(decodePicture(QByteArray()).has_value()) << "no bytes at all";
    for (const Early &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + QLatin1Char('/') + c.file;
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QStringLiteral("$out"), out);
        ASSERT_TRUE(run(QStringLiteral("convert"), arguments));
        const QByteArray bytes = read(out);
        const qsizetype start = c.dataStart(bytes);
        ASSERT_GT(start, 20);
        const auto cut = decodePicture(bytes.left(start));
        ASSERT_FALSE(cut.has_value());
        EXPECT_EQ(cut.error().code, ErrorCode::fileReadCorrupt);
    }
}
