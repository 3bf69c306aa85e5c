#include "platform/codec/EncoderSupport.h"

#include "platform/codec/PngStream.h"

#include <zlib.h>

#include <QtEndian>

#include <optional>
#include <vector>

// Still PNG from PngStream's image data; an animation is assembled from one encoding per frame,
// whose IDAT data becomes the frame's fdAT chunks.

namespace EncoderSupport {
namespace {

struct Chunk {
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG file we wrote ourselves.
std::vector<Chunk> chunksOf(const QByteArray &file)
{
    std::vector<Chunk> chunks;
    qsizetype at = 8;
    while (at + 12 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
        if (qsizetype(length) > file.size() - at - 12)
            break;
        chunks.push_back({file.mid(at + 4, 4), file.mid(at + 8, length)});
        at += 12 + qsizetype(length);
    }
    return chunks;
}

void appendUInt32(QByteArray &out, quint32 value)
{
    char be[4];
    qToBigEndian(value, be);
    out.append(be, 4);
}

void appendUInt16(QByteArray &out, quint16 value)
{
    char be[2];
    qToBigEndian(value, be);
    out.append(be, 2);
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendUInt32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start),
                            uInt(out.size() - start));
    appendUInt32(out, quint32(crc));
}

// One ordinary PNG file of the frame, RGBA or RGB: the header, the image data in chunks of at
// most 1 MiB, the end.
Result<QByteArray> encodeOne(const QImage &straight, bool withAlpha, PngWriting writing)
{
    const std::optional<QByteArray> data = PngStream::imageData(straight, withAlpha, writing);
    if (!data)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(QStringLiteral("PNG")));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendUInt32(header, quint32(straight.width()));
    appendUInt32(header, quint32(straight.height()));
    header.append(char(8));                   // bits per channel
    header.append(char(withAlpha ? 6 : 2));   // RGBA or RGB
    header.append(char(0));                   // deflate
    header.append(char(0));                   // filter method 0: the five row filters
    header.append(char(0));                   // not interlaced
    appendChunk(out, "IHDR", header);
    constexpr qsizetype chunkSize = qsizetype(1) << 20;
    for (qsizetype at = 0; at < data->size(); at += chunkSize)
        appendChunk(out, "IDAT", data->mid(at, chunkSize));
    appendChunk(out, "IEND", {});
    return out;
}

QByteArray frameControl(quint32 sequence, const QSize &size, double delay)
{
    // Milliseconds where they fit the 16-bit numerator, else hundredths of a second.
    quint16 numerator = quint16(delayInUnits(delay, 1000, 65535));
    quint16 denominator = 1000;
    if (numerator == 65535) {
        numerator = quint16(delayInUnits(delay, 100, 65535));
        denominator = 100;
    }
    QByteArray data;
    appendUInt32(data, sequence);
    appendUInt32(data, quint32(size.width()));
    appendUInt32(data, quint32(size.height()));
    appendUInt32(data, 0);  // x offset
    appendUInt32(data, 0);  // y offset
    appendUInt16(data, numerator);
    appendUInt16(data, denominator);
    data.append(char(0));  // dispose: none (every frame covers the whole canvas)
    data.append(char(0));  // blend: source, so see-through pixels replace the frame before
    return data;
}

} // namespace

Result<QByteArray> encodePNG(const QList<Frame> &frames, int loopCount, PngWriting writing)
{
    bool withAlpha = false;
    for (const Frame &frame : frames)
        withAlpha = withAlpha || hasTransparency(frame.pixels);

    if (frames.size() == 1)
        return encodeOne(frames.first().pixels, withAlpha, writing);

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    quint32 sequence = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        Result<QByteArray> single = encodeOne(frames[i].pixels, withAlpha, writing);
        if (!single)
            return single;
        const std::vector<Chunk> chunks = chunksOf(*single);
        if (i == 0) {
            bool controlWritten = false;
            for (const Chunk &chunk : chunks) {
                if (chunk.type == "IEND")
                    continue;
                if (chunk.type == "IDAT" && !controlWritten) {
                    QByteArray animation;
                    appendUInt32(animation, quint32(frames.size()));
                    appendUInt32(animation, quint32(std::max(loopCount, 0)));
                    appendChunk(out, "acTL", animation);
                    appendChunk(out, "fcTL",
                                frameControl(sequence++, frames[i].pixels.size(), frames[i].delay));
                    controlWritten = true;
                }
                appendChunk(out, chunk.type.constData(), chunk.data);
            }
            if (!controlWritten)
                return fail(ErrorCode::fileWriteUnknown, failureMessage(QStringLiteral("PNG")));
        } else {
            appendChunk(out, "fcTL",
                        frameControl(sequence++, frames[i].pixels.size(), frames[i].delay));
            for (const Chunk &chunk : chunks) {
                if (chunk.type != "IDAT")
                    continue;
                QByteArray data;
                appendUInt32(data, sequence++);
                data.append(chunk.data);
                appendChunk(out, "fdAT", data);
            }
        }
    }
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace EncoderSupport
