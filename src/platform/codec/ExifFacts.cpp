/*
 * Reads orientation, resolution and two marks of a file's origin from the first directory of an
 * EXIF or TIFF block. Offsets taken from the block are checked against its size before they are
 * followed. A broken header gives empty facts, while a directory that is cut short keeps what was
 * read before the break. dpi() then turns the resolution and its unit into one figure.
 */
#include "platform/codec/ExifFacts.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// u16 and u32 check nothing themselves: the range must be known to fit before they are called.
struct Reader {
    const unsigned char *data;
    std::size_t size;
    bool little;

    bool has(std::uint64_t offset, std::uint64_t count) const
    {
        // Subtracting avoids the overflow that offset + count could have. With size 20, 8 bytes
        // fit at offset 12 but not at 13.
        return offset <= size && count <= size - offset;
    }
    std::uint16_t u16(std::size_t at) const
    {
        return little ? std::uint16_t(data[at] | (data[at + 1] << 8))
                      : std::uint16_t((data[at] << 8) | data[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const
    {
        const std::uint32_t a = data[at], b = data[at + 1], c = data[at + 2], d = data[at + 3];
        return little ? (a | (b << 8) | (c << 16) | (d << 24)) : ((a << 24) | (b << 16) | (c << 8) | d);
    }
};

} // namespace

ExifFacts ExifFacts::read(const unsigned char *data, std::size_t size)
{
    ExifFacts facts;
    if (!data)
        return facts;
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        // Offsets in the block count from the byte-order mark, so the prefix has to go before any
        // is used.
        data += 6;
        size -= 6;
    }
    if (size < 8)
        return facts;
    Reader r{data, size, data[0] == 'I'};
    if (!((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) || r.u16(2) != 42)
        return facts;
    const std::uint32_t ifd = r.u32(4);
    if (!r.has(ifd, 2))
        return facts;
    const unsigned count = r.u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 1 starts at
        // 22. The 64-bit sum cannot wrap.
        const std::uint64_t entry = std::uint64_t(ifd) + 2 + std::uint64_t(i) * 12;
        if (!r.has(entry, 12))
            break;
        const std::uint16_t tag = r.u16(entry);
        const std::uint16_t type = r.u16(entry + 2);
        const std::uint32_t n = r.u32(entry + 4);
        // A 16-bit value sits in the first two bytes of the 4-byte field in either byte order, so
        // both types are read from the same place.
        auto shortValue = [&]() -> std::optional<unsigned> {
            if (n < 1)
                return std::nullopt;
            if (type == 3)
                return r.u16(entry + 8);
            if (type == 4)
                return r.u32(entry + 8);
            return std::nullopt;
        };
        switch (tag) {
        case 0x0112:
            if (const auto v = shortValue(); v && *v >= 1 && *v <= 8)
                facts.orientation = int(*v);
            break;
        case 0x0128:
            if (const auto v = shortValue(); v && *v >= 1 && *v <= 3)
                facts.resolutionUnit = int(*v);
            break;
        case 0x011A:
            if (type == 5 && n >= 1) {
                // A rational takes 8 bytes and does not fit the field, which holds its offset
                // instead. A zero denominator leaves the resolution unset.
                const std::uint32_t at = r.u32(entry + 8);
                if (r.has(at, 8)) {
                    const std::uint32_t num = r.u32(at), den = r.u32(at + 4);
                    if (den != 0)
                        facts.xResolution = double(num) / double(den);
                }
            }
            break;
        case 0x010F:
            facts.hasMake = n > 0;
            break;
        case 0xC612:
            facts.hasDngVersion = true;
            break;
        default:
            break;
        }
    }
    return facts;
}

ExifFacts ExifFacts::read(const QByteArray &block)
{
    return read(reinterpret_cast<const unsigned char *>(block.constData()), std::size_t(block.size()));
}

std::optional<double> ExifFacts::dpi() const
{
    if (!xResolution || !std::isfinite(*xResolution) || *xResolution <= 0)
        return std::nullopt;
    if (resolutionUnit == 2)
        return *xResolution;
    // Pixels per centimetre become pixels per inch: 118 gives 299.72. Units other than 2 and 3
    // give no figure.
    if (resolutionUnit == 3)
        return *xResolution * 2.54;
    return std::nullopt;
}
