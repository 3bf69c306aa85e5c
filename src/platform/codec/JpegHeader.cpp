/*
 * Walks the marker segments from the front of the buffer, remembering an EXIF orientation until a
 * frame header supplies the size, and gives up at the first malformed segment.
 */
#include "platform/codec/JpegHeader.h"

#include "platform/codec/DecoderSupport.h"
#include "platform/codec/ExifFacts.h"

#include <cstring>

std::optional<PictureHeader> readJpegHeader(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    qsizetype at = 2;
    int orientation = 1;
    while (at < size) {
        if (p[at] != 0xFF)
            return std::nullopt;
        while (at < size && p[at] == 0xFF)
            ++at;  // fill bytes
        if (at >= size)
            return std::nullopt;
        const unsigned char marker = p[at++];
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no length follows
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;  // the end, or the scan data, before any frame header
        if (at + 2 > size)
            return std::nullopt;
        // The length counts its own two bytes, so a value below 2 is malformed and adding it to
        // `at` lands on the next marker. Bytes 00 10 mean 16: two for the length and 14 of
        // payload.
        const qsizetype length = (qsizetype(p[at]) << 8) | p[at + 1];
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC lie inside the range but do not start a frame: Huffman tables, a reserved
        // code and arithmetic-coding conditioning.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            // Seven bytes cover the length (2), sample precision (1), height (2) and width (2).
            if (length < 7 || at + 7 > size)
                return std::nullopt;
            PictureHeader header;
            header.height = Decoding::statedDimension((qint64(p[at + 3]) << 8) | p[at + 4]);
            header.width = Decoding::statedDimension((qint64(p[at + 5]) << 8) | p[at + 6]);
            header.orientation = orientation;
            return header;
        }
        // The EXIF block comes before the frame header; the decoder turns the picture by it.
        if (marker == 0xE1 && orientation == 1 && at + length <= size && length >= 8
            && std::memcmp(p + at + 2, "Exif\0\0", 6) == 0)
            orientation = ExifFacts::read(p + at + 2, size_t(length - 2)).orientation;
        at += length;
    }
    // The segments reached or passed the end of the buffer before a frame header appeared.
    return std::nullopt;
}
