/*
 * Damages pictures of ten formats and checks how decodePicture answers. fixtures() makes a small
 * intact file for each format and pairs most of them with a patch that writes a huge size into the
 * header. The test first decodes the intact file, then tries it cut short, replaced by noise after
 * its first 12 bytes, and with the patched header. Noise and huge sizes must be refused with
 * fileReadCorrupt, while a cut file may also give its first image marked incomplete. The patches
 * work on fixed offsets or on a search for a marker, so they depend on the layout of the files
 * made here.
 */
#include "DecodeFixtures.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace DecodeFixtures;

namespace {

// Overwrites four bytes in place, most significant first, with shifts of 24, 16, 8 and 0:
// 0x7FFFFFF0 becomes 7F FF FF F0. The array must already reach to at + 3.
void setBe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}
void setLe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// Every ImageWidth and ImageLength of a little-endian TIFF (all directories and sub-directories)
// set to `size`.
void patchTiffSizes(QByteArray &b, quint32 size)
{
    // The casts to quint8 matter where char is signed: a byte of 0xFF would otherwise widen to -1
    // and set all the higher bits of the result.
    auto u16 = [&](qsizetype at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); };
    auto u32 = [&](qsizetype at) {
        return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16)
               | (quint32(quint8(b[at + 3])) << 24);
    };
    // A failed ASSERT leaves only this function, so the caller carries on with the bytes
    // unpatched. Only little-endian files can be read by the two lambdas above.
    ASSERT_EQ(b.left(2), QByteArray("II"));
    // Directories still to visit, starting with the one whose offset the TIFF header keeps at byte
    // 4.
    QList<quint32> pending{u32(4)};
    QSet<quint32> seen;
    while (!pending.isEmpty()) {
        const quint32 ifd = pending.takeFirst();
        // Offset 0 ends a chain of directories, and `seen` stops directories that point back at
        // each other from being walked for ever.
        if (ifd == 0 || seen.contains(ifd) || ifd + 2 > quint32(b.size()))
            continue;
        seen.insert(ifd);
        const int count = u16(ifd);
        for (int i = 0; i < count; ++i) {
            // A directory is a two-byte entry count and then 12 bytes per entry: tag, type, value
            // count and value, at 0, 2, 4 and 8. For a directory at 8, entry 1 starts at 22 and
            // its value at 30.
            const qsizetype entry = ifd + 2 + i * 12;
            const quint16 tag = u16(entry), type = u16(entry + 2);
            if (tag == 256 || tag == 257) {
                // Type 3 is a 16-bit value held in the first two bytes of the field, so `size`
                // must stay below 65536 to arrive whole; 60000 is written as 60 EA.
                if (type == 3) {
                    b[entry + 8] = char(size & 0xFF);
                    b[entry + 9] = char((size >> 8) & 0xFF);
                } else {
                    setLe32(b, entry + 8, size);
                }
            } else if (tag == 330) {
                const quint32 n = u32(entry + 4);
                // A single sub-directory offset fits in the value field itself. With more of them
                // the field points to an array of four-byte offsets elsewhere in the file.
                if (n == 1)
                    pending.append(u32(entry + 8));
                else
                    for (quint32 k = 0; k < n; ++k)
                        pending.append(u32(u32(entry + 8) + 4 * k));
            }
        }
        // The offset of the next directory in the chain follows the last entry.
        pending.append(u32(ifd + 2 + count * 12));
    }
}

// An empty `absurd` makes the test leave out the huge size step, as for ICO.
struct Fixture {
    QString name;
    QByteArray bytes;
    std::function<void(QByteArray &)> absurd;  // patches the header to a huge size
};

// The result of run() is not looked at here: a file that came out empty or does not decode is
// caught by the test's first assertions.
QList<Fixture> fixtures()
{
    const QString folder = TestImages::freshFolder(QStringLiteral("hostile"));
    const QString png = savePng(folder, QStringLiteral("source.png"), TestImages::asymmetric(64, 48));
    auto made = [&](const QString &name, const QString &program, QStringList arguments) {
        const QString out = folder + QLatin1Char('/') + name;
        for (QString &a : arguments)
            a.replace(QStringLiteral("$in"), png).replace(QStringLiteral("$out"), out);
        run(program, arguments);
        return read(out);
    };
    QList<Fixture> list;
    list.append({QStringLiteral("jpeg"), made(QStringLiteral("a.jpg"), QStringLiteral("convert"), {"$in", "$out"}),
                 [](QByteArray &b) {
                     // After the two marker bytes come a two-byte length and one byte of
                     // precision, so height is at 5 and width at 7: the frame claims 65520 ×
                     // 65535.
                     const qsizetype sof = b.indexOf("\xFF\xC0");
                     b[sof + 5] = char(0xFF), b[sof + 6] = char(0xFF), b[sof + 7] = char(0xFF), b[sof + 8] = char(0xF0);
                 }});
    list.append({QStringLiteral("png"), read(png), [](QByteArray &b) {
                     // Signature, chunk length and chunk type take 16 bytes, so IHDR's width is at
                     // 16 and its height at 20.
                     setBe32(b, 16, 0x7FFFFFF0);
                     setBe32(b, 20, 0x7FFFFFF0);
                     // The checksum covers the chunk's type and its 13 data bytes, 17 from offset
                     // 12, and is stored right after them at 29. It must be computed after the
                     // sizes are written, or the file could be refused for its checksum and not
                     // for its size.
                     setBe32(b, 29, quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 12), 17)));
                 }});
    list.append({QStringLiteral("apng"),
                 makeApng(16, 16, {{TestImages::filled(16, 16, Qt::red)}, {TestImages::filled(8, 8, Qt::blue), 8, 8}}, 0),
                 [](QByteArray &b) {
                     // Only the canvas in IHDR grows; the frames' own sizes stay as they were. At
                     // four bytes a pixel it would need 40 GB.
                     setBe32(b, 16, 100000);
                     setBe32(b, 20, 100000);
                     setBe32(b, 29, quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 12), 17)));
                 }});
    list.append({QStringLiteral("gif"),
                 made(QStringLiteral("a.gif"), QStringLiteral("convert"), {"$in", "xc:blue", "$out"}), [](QByteArray &b) {
                     // The screen's width and height, both 65535 now.
                     b[6] = b[7] = b[8] = b[9] = char(0xFF);
                     const qsizetype image = b.indexOf(char(0x2C), 13);
                     for (int i = 5; i < 9; ++i)
                         b[image + i] = char(0xFF);
                 }});
    list.append({QStringLiteral("tiff"),
                 made(QStringLiteral("a.tiff"), QStringLiteral("convert"), {"$in", "-compress", "lzw", "$out"}),
                 [](QByteArray &b) { patchTiffSizes(b, 60000); }});
    list.append({QStringLiteral("webp"),
                 made(QStringLiteral("a.webp"), QStringLiteral("img2webp"), {"-lossy", "$in", "$in", "-o", "$out"}),
                 [](QByteArray &b) {
                     // The chunk's name, length and flags take 12 bytes; then come canvas width
                     // and height, three bytes each and stored less one, so both become 16777216.
                     const qsizetype vp8x = b.indexOf("VP8X");
                     for (int i = 12; i < 18; ++i)
                         b[vp8x + i] = char(0xFF);
                 }});
    list.append({QStringLiteral("heic"), made(QStringLiteral("a.heic"), QStringLiteral("heif-enc"), {"$in", "-o", "$out"}),
                 [](QByteArray &b) {
                     // The box type is followed by four bytes of version and flags, which puts the
                     // width 8 bytes after the name and the height 12.
                     const qsizetype ispe = b.indexOf("ispe");
                     setBe32(b, ispe + 8, 0x7FFFFFFF);
                     setBe32(b, ispe + 12, 0x7FFFFFFF);
                 }});
    list.append({QStringLiteral("bmp"), made(QStringLiteral("a.bmp"), QStringLiteral("convert"), {"$in", "$out"}),
                 [](QByteArray &b) {
                     // A 14-byte file header and the info header's four-byte length come before
                     // the width at 18 and the height at 22.
                     setLe32(b, 18, 100000);
                     setLe32(b, 22, 100000);
                 }});
    list.append({QStringLiteral("ico"), made(QStringLiteral("a.ico"), QStringLiteral("convert"), {"$in", "$out"}), nullptr});
    list.append({QStringLiteral("dng"), makeDng(64, 48), [](QByteArray &b) { patchTiffSizes(b, 60000); }});
    return list;
}

// A cut file is refused, or (where the first image broke off after some rows) decodes to that
// image alone at its full size, marked incomplete: never as a whole picture.
void expectCorruptOrIncomplete(const QByteArray &bytes, QSize full, const char *what)
{
    const auto decoded = decodePicture(bytes);
    if (!decoded.has_value()) {
        EXPECT_EQ(decoded.error().code, ErrorCode::fileReadCorrupt) << what;
        return;
    }
    EXPECT_TRUE(decoded->incomplete) << what;
    // Must be an ASSERT: first() below needs a frame to be there.
    ASSERT_EQ(decoded->frames.size(), 1) << what;
    EXPECT_EQ(decoded->frames.first().image.size(), full) << what;
}

void expectCorrupt(const QByteArray &bytes, const char *what)
{
    const auto decoded = decodePicture(bytes);
    EXPECT_FALSE(decoded.has_value()) << what;
    // error() may be read only when there is no value, and the EXPECT above does not stop the
    // function.
    if (!decoded.has_value()) {
        EXPECT_EQ(decoded.error().code, ErrorCode::fileReadCorrupt) << what;
    }
}

} // namespace

TEST(PictureDecoderHostile, BrokenFilesOfEveryFormatFailCleanly)
{
    EXPECT_FALSE(decodePicture(QByteArray()).has_value());
    for (const Fixture &fixture : fixtures()) {
        SCOPED_TRACE(fixture.name.toStdString());
        ASSERT_FALSE(fixture.bytes.isEmpty());
        const auto intact = decodePicture(fixture.bytes);
        // Without this, a file the decoder could never read would pass all the checks below for
        // the wrong reason.
        ASSERT_TRUE(intact.has_value()) << "the intact file decodes";
        EXPECT_FALSE(intact->incomplete);

        for (double part : {0.5, 0.25, 0.05})
            expectCorruptOrIncomplete(fixture.bytes.left(qsizetype(fixture.bytes.size() * part)),
                                      intact->frames.first().image.size(), "truncated");

        // The file's first bytes, so that the type is recognised, and then noise.
        QByteArray garbage = fixture.bytes.left(12);
        // A fixed seed gives the same noise on each run, so a failure can be repeated.
        QRandomGenerator random(42);
        for (int i = 0; i < 4000; ++i)
            garbage.append(char(random.bounded(256)));
        expectCorrupt(garbage, "garbage");

        if (fixture.absurd) {
            // The patch works on a copy, as the fixture is const.
            QByteArray huge = fixture.bytes;
            fixture.absurd(huge);
            expectCorrupt(huge, "absurd dimensions");
        }
    }
}
