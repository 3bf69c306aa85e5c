/*
 * Puts together GIF, PNG and JPEG files byte by byte, with the stated size independent of the data
 * that follows. The small helpers append to the array they are given, so the order of calls is the
 * order in the file. GIF numbers go out low byte first, PNG and JPEG numbers high byte first.
 */
#include "support/PictureHeaders.h"

#include <zlib.h>

namespace {

void be32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND
// therefore takes 12 bytes: 4 of length 0, 4 of type and 4 of checksum.
void chunk(QByteArray &out, const char *type, const QByteArray &data)
{
    be32(out, quint32(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    out.append(body);
    be32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

// Keeps the low 16 bits only: 300 goes out as 2C 01, and sizes above 65535 wrap.
void le16(QByteArray &out, int v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

} // namespace

namespace PictureHeaders {

QByteArray gif(int width, int height, int frames)
{
    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    out.append(char(0x80)).append(char(0)).append(char(0));  // a global table of two colours
    // The length is given because the bytes start with zeros, where a plain C string would end.
    out.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
    for (int i = 0; i < frames; ++i) {
        out.append(char(0x21)).append(QByteArray("\xF9\x04\x00\x0A\x00\x00\x00", 7));  // 0.1 s
        out.append(char(0x2C));
        le16(out, 0);
        le16(out, 0);
        le16(out, 1);
        le16(out, 1);
        out.append(char(0));
        // One pixel of colour 0: minimum code size 2, then clear, 0, end in one sub-block.
        out.append(QByteArray("\x02\x02\x44\x01\x00", 5));
    }
    out.append(char(0x3B));
    return out;
}

QByteArray png(quint32 width, quint32 height, int frames, int paddingBytes)
{
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    // 8 bits per channel, RGB with alpha, then the standard compression and filter methods and no
    // interlacing.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    chunk(out, "IHDR", ihdr);
    if (paddingBytes > 0)
        chunk(out, "tEXt", QByteArray("Comment\0", 8) + QByteArray(paddingBytes, 'x'));
    if (frames > 0) {
        QByteArray actl;
        be32(actl, quint32(frames));
        be32(actl, 0);
        chunk(out, "acTL", actl);
    }
    chunk(out, "IDAT", QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));
    chunk(out, "IEND", {});
    return out;
}

QByteArray jpeg(int width, int height, int paddingBytes)
{
    QByteArray out("\xFF\xD8", 2);
    while (paddingBytes > 0) {
        // A segment's 16-bit length includes its own two bytes, which leaves 65533 for the
        // content. A padding of 70000 becomes two segments, of 65533 and 4467 bytes.
        const int piece = std::min(paddingBytes, 65533);
        out.append("\xFF\xEF", 2);
        out.append(char((piece + 2) >> 8)).append(char((piece + 2) & 0xFF));
        out.append(QByteArray(piece, '\0'));
        paddingBytes -= piece;
    }
    out.append("\xFF\xC0", 2);
    // 2 for the length itself, 1 precision, 4 size, 1 component count and 3 for the one component.
    out.append(char(0)).append(char(11));  // length
    out.append(char(8));                   // precision
    // Height comes before width in a JPEG frame header.
    out.append(char(height >> 8)).append(char(height & 0xFF));
    out.append(char(width >> 8)).append(char(width & 0xFF));
    out.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));  // one component
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace PictureHeaders
