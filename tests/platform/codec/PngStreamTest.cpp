/*
 * Checks the PNG writer's compressed data at three levels. The deflate test compresses raw bytes
 * in pieces and demands one ordinary zlib stream that is about as small as one made in a single
 * go. The file test encodes whole pictures and reads them back with our decoder and with
 * ImageMagick. The row test inflates the image data and looks at the filter byte in front of each
 * row. Pictures come from a seeded generator, so a failure repeats with the same pixels.
 */
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/codec/PngStream.h"

#include "EncodeFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <QImage>
#include <QSet>
#include <QRandomGenerator>

#include <cmath>

using namespace EncodeFixtures;

namespace {

// A picture with smooth runs (which the filters shrink) and noise (which they cannot).
QImage mixed(int width, int height, bool opaque, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Works in blocks of 16 x 16, noisy where the block column plus block row is a
            // multiple of 3. In the top row x from 0 to 15 is noisy, 16 to 47 smooth, and 48
            // starts the next noisy block.
            const bool noisy = (x / 16 + y / 16) % 3 == 0;
            // The ramp wraps at 256: x = 100, y = 0 gives 300, stored as 44.
            row[4 * x] = uchar(noisy ? random.bounded(256) : x * 3 + y);
            row[4 * x + 1] = uchar(noisy ? random.bounded(256) : y * 2);
            row[4 * x + 2] = uchar(noisy ? random.bounded(256) : x ^ y);
            row[4 * x + 3] = opaque ? 255 : uchar((x * 7 + y) % 256);
        }
    }
    return image;
}

// Returns nullopt for a damaged stream and for one that does not hold exactly size bytes. Too much
// data overflows the buffer and fails in uncompress; too little is caught by comparing the length.
std::optional<QByteArray> inflated(const QByteArray &stream, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    uLongf length = uLongf(size);
    // uncompress checks the header and the Adler-32 sum at the end.
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(stream.constData()),
                   uLong(stream.size())) != Z_OK
        || qsizetype(length) != size)
        return std::nullopt;
    return out;
}

} // namespace

TEST(PngStream, PiecesMakeOneOrdinaryZlibStream)
{
    const QImage picture = mixed(700, 400, false, 1);
    // 700 x 400 pixels of four bytes are 1120000 bytes, so pieces of 128 * 1024 make nine, the
    // last one partly filled. Pieces of 1000 make 1120, each far shorter than zlib's 32 KB window.
    const QByteArray smooth(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
    const struct {
        const char *name;
        QByteArray data;
        qsizetype pieceSize;
    } cases[] = {
        {"one byte", QByteArray(1, 'x'), 128 * 1024},
        {"shorter than a piece", smooth.left(5000), 128 * 1024},
        {"a piece and one byte", smooth.left(128 * 1024 + 1), 128 * 1024},
        {"many pieces", smooth, 128 * 1024},
        {"pieces shorter than the window", smooth, 1000},
        {"all one value", QByteArray(3 << 20, '\x07'), 128 * 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> stream = PngStream::deflateInPieces(c.data, Z_DEFAULT_COMPRESSION, c.pieceSize);
        ASSERT_TRUE(stream);
        // Two header bytes and four of Adler-32 are the least a zlib stream has, and the header is
        // read by index next.
        ASSERT_GE(stream->size(), 6);
        // 0x78 stands for deflate with a 32 KB window.
        EXPECT_EQ(uchar(stream->at(0)), 0x78);
        EXPECT_EQ(uchar(stream->at(1)) & 0x20, 0) << "no preset dictionary: ordinary readers refuse one";
        // The zlib format requires the two header bytes, read as one number, to be a multiple of
        // 31: 0x789C is 30876, or 31 * 996.
        EXPECT_EQ((uchar(stream->at(0)) * 256 + uchar(stream->at(1))) % 31, 0);
        EXPECT_EQ(inflated(*stream, c.data.size()), c.data);
        // Priming each piece with the one before keeps the size near one stream's; each piece
        // costs a few bytes of its own (its flush and the block it starts).
        uLongf oneSize = compressBound(uLong(c.data.size()));
        QByteArray one(qsizetype(oneSize), Qt::Uninitialized);
        // compress2 takes oneSize as the room in the buffer and replaces it with the compressed
        // length, which the limit below relies on.
        ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(one.data()), &oneSize,
                            reinterpret_cast<const Bytef *>(c.data.constData()), uLong(c.data.size()),
                            Z_DEFAULT_COMPRESSION),
                  Z_OK);
        // With pieces of 1000 bytes the cost of each piece outweighs the data, so only correctness
        // is checked there.
        if (c.pieceSize >= 128 * 1024) {
            const double pieces = std::ceil(double(c.data.size()) / double(c.pieceSize));
            // Nine pieces may cost 5 percent plus 144 bytes over the single stream.
            EXPECT_LE(double(stream->size()), 1.05 * double(oneSize) + 16 * pieces);
        }
    }
}

TEST(PngStream, FilesReadBackExactlyInOursAndImageMagick)
{
    const struct {
        const char *name;
        QImage image;
        bool opaque;
    } cases[] = {
        {"one pixel", mixed(1, 1, false, 2), false},
        {"one column", mixed(1, 3000, true, 3), true},
        {"odd RGB", mixed(513, 257, true, 4), true},
        {"RGBA over many pieces", mixed(700, 400, false, 5), false},
    };
    for (const PngWriting writing : {PngWriting::smallest, PngWriting::batch}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (writing == PngWriting::batch ? ", batch" : ", smallest"));
            const Result<QByteArray> bytes =
                encodePicture({{c.image, 0}}, 0, PictureType::png(), std::nullopt, 0.92, writing);
            ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
            const Result<DecodedPicture> decoded = decodePicture(*bytes);
            ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
            // With varying alpha, premultiplied colours can be rounded, so the exact check of
            // those pictures rests on ImageMagick below.
            if (c.opaque) {
                // Opaque: premultiplying changes nothing, so our reader's pixels are the picture's.
                EXPECT_EQ(decoded->frames.first().image.convertToFormat(QImage::Format_RGBA8888), c.image);
            }
            // Four bytes a pixel leave no padding at the end of a QImage row, so the pixels can be
            // taken as one block.
            const QByteArray expected(reinterpret_cast<const char *>(c.image.constBits()),
                                      qsizetype(c.image.width()) * c.image.height() * 4);
            EXPECT_EQ(magickRgba(saveBytes(QStringLiteral("stream.png"), *bytes)), expected);
        }
    }
}

// The filters each row gets, read back from the image data: the batch leaves every row as it
// is (as batch tools write PNG by default), the smallest file picks among the five.
TEST(PngStream, TheBatchLeavesRowsUnfilteredAndTheSmallestFileFiltersThem)
{
    const QImage picture = mixed(300, 200, true, 6);
    for (const PngWriting writing : {PngWriting::smallest, PngWriting::batch}) {
        SCOPED_TRACE(writing == PngWriting::batch ? "batch" : "smallest");
        const std::optional<QByteArray> stream = PngStream::imageData(picture, false, writing);
        ASSERT_TRUE(stream);
        // One filter byte and 300 pixels of three bytes: 901.
        const qsizetype stride = 300 * 3 + 1;
        // Demanding exactly 901 * 200 = 180200 bytes also proves that no alpha was written.
        const std::optional<QByteArray> rows = inflated(*stream, stride * 200);
        ASSERT_TRUE(rows) << "one ordinary zlib stream";
        QSet<int> filters;
        for (int y = 0; y < 200; ++y)
            filters.insert(uchar(rows->at(y * stride)));
        if (writing == PngWriting::batch) {
            EXPECT_EQ(filters, QSet<int>{0});
            // Row 7 starts at 901 * 7 = 6307, and the 1 skips its filter byte. The six bytes are
            // the first two pixels, while the source is read at 0 and 4 to step over alpha.
            EXPECT_EQ(rows->mid(stride * 7 + 1, 6),
                      QByteArray(reinterpret_cast<const char *>(picture.constScanLine(7)), 3)
                          + QByteArray(reinterpret_cast<const char *>(picture.constScanLine(7)) + 4, 3))
                << "RGB without the fourth byte";
        } else {
            // Which filters win depends on the pixels, so the test asks just for more than one
            // kind.
            EXPECT_GT(filters.size(), 1);
        }
    }
}
