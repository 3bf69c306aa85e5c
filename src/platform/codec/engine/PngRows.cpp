#include "platform/codec/engine/PngRows.h"

#include "platform/codec/DecoderSupport.h"

#include <QtEndian>
#include <qrgb.h>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Straight RGBA to premultiplied with Qt's own arithmetic, so that the bytes are those of
// QImage's conversion.
void premultiplyPixels(std::uint8_t *row, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, row += 4) {
        if (row[3] == 255)
            continue;
        const QRgb pixel = qPremultiply(qFromLittleEndian<quint32>(row));  // RGBA bytes read as ABGR: alpha on top
        qToLittleEndian(pixel, row);
    }
}

#if defined(__SSE2__)

// Rows unfiltered with SSE2, a pixel in the low four bytes of a register. Each filter's chain
// from one pixel to the next is one or two instructions long; Paeth's works on lanes widened
// to 16 bits. `raw` may lie over `out` as long as each pixel is read before the bytes it lies
// on are written: a pixel is read before the four bytes of its output are written, and an RGB
// row's last pixel is read as its three bytes (the byte after it may be the end of the memory).

inline __m128i load4(const std::uint8_t *p)
{
    std::int32_t value;
    std::memcpy(&value, p, 4);
    return _mm_cvtsi32_si128(value);
}

inline __m128i load3(const std::uint8_t *p)
{
    return _mm_cvtsi32_si128(std::int32_t(p[0] | (p[1] << 8) | (p[2] << 16)));
}

template <int B>
inline void store4(__m128i value, std::uint8_t *p)
{
    if constexpr (B == 3)
        value = _mm_or_si128(value, _mm_cvtsi32_si128(std::int32_t(0xFF000000u)));
    const std::int32_t bytes = _mm_cvtsi128_si32(value);
    std::memcpy(p, &bytes, 4);
}

// Four pixels at `p`, each in the low four bytes of a register of its own (the bytes above them
// are the pixels after).
template <int B>
inline void spread(const std::uint8_t *p, __m128i (&pixels)[4])
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    pixels[0] = bytes;
    pixels[1] = _mm_srli_si128(bytes, B);
    pixels[2] = _mm_srli_si128(bytes, 2 * B);
    pixels[3] = _mm_srli_si128(bytes, 3 * B);
}

// Four pixels, each the low four bytes of its register, as one register.
inline __m128i gather(const __m128i (&pixels)[4])
{
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(pixels[0], pixels[1]), _mm_unpacklo_epi32(pixels[2], pixels[3]));
}

template <int B>
inline void storeFour(__m128i value, std::uint8_t *p)
{
    if constexpr (B == 3)
        value = _mm_or_si128(value, _mm_set1_epi32(std::int32_t(0xFF000000u)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), value);
}

// Calls `four(x, raw pixels x to x + 3)` while sixteen bytes from pixel x lie within the row,
// then `one(x, raw pixel x)` for each pixel left, left to right. Each block is read whole before
// its output is written, which ends where the next block's raw bytes begin at the latest.
template <int B, typename Four, typename One>
inline void eachPixel(const std::uint8_t *raw, std::size_t width, Four four, One one)
{
    std::size_t x = 0;
    for (; x + 4 <= width && B * x + 16 <= B * width; x += 4) {
        __m128i pixels[4];
        spread<B>(raw + B * x, pixels);
        four(x, pixels);
    }
    const std::size_t wide = B == 3 ? width - 1 : width;
    for (; x < wide; ++x)
        one(x, load4(raw + B * x));
    if (x < width)
        one(x, load3(raw + B * x));
}

template <int B>
void unfilterRow(std::uint8_t type, const std::uint8_t *raw, const std::uint8_t *above, std::uint8_t *out,
                 std::size_t width)
{
    const __m128i ones = _mm_set1_epi32(-1);
    switch (type) {
    case 0:
        eachPixel<B>(
            raw, width, [&](std::size_t x, __m128i(&r)[4]) { storeFour<B>(gather(r), out + 4 * x); },
            [&](std::size_t x, __m128i r) { store4<B>(r, out + 4 * x); });
        break;
    case 1: {
        __m128i left = _mm_setzero_si128();
        eachPixel<B>(
            raw, width,
            [&](std::size_t x, __m128i(&r)[4]) {
                for (__m128i &pixel : r)
                    pixel = left = _mm_add_epi8(left, pixel);
                storeFour<B>(gather(r), out + 4 * x);
            },
            [&](std::size_t x, __m128i r) {
                left = _mm_add_epi8(left, r);
                store4<B>(left, out + 4 * x);
            });
        break;
    }
    case 2:
        eachPixel<B>(
            raw, width,
            [&](std::size_t x, __m128i(&r)[4]) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + 4 * x));
                storeFour<B>(_mm_add_epi8(gather(r), b), out + 4 * x);
            },
            [&](std::size_t x, __m128i r) { store4<B>(_mm_add_epi8(r, load4(above + 4 * x)), out + 4 * x); });
        break;
    case 3: {
        // The chain carries the complement of the left pixel: the rounded-down mean of a and b
        // is ~pavgb(~a, ~b), and the complement of raw + that mean is pavgb(~a, ~b) − raw.
        __m128i notLeft = ones;
        eachPixel<B>(
            raw, width,
            [&](std::size_t x, __m128i(&r)[4]) {
                __m128i notAbove[4];
                spread<4>(above + 4 * x, notAbove);
                for (int k = 0; k < 4; ++k)
                    r[k] = notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, _mm_xor_si128(notAbove[k], ones)), r[k]);
                storeFour<B>(_mm_xor_si128(gather(r), ones), out + 4 * x);
            },
            [&](std::size_t x, __m128i r) {
                notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, _mm_xor_si128(load4(above + 4 * x), ones)), r);
                store4<B>(_mm_xor_si128(notLeft, ones), out + 4 * x);
            });
        break;
    }
    default: {
        // The predictor nearest to left + above − above-left; at the left edge that is the
        // pixel above.
        const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi16(0xFF);
        const auto magnitude = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
        __m128i a = zero, c = zero;
        const auto one = [&](std::size_t x, __m128i r) {
            const __m128i b = _mm_unpacklo_epi8(load4(above + 4 * x), zero);
            const __m128i db = _mm_sub_epi16(b, c), da = _mm_sub_epi16(a, c);
            const __m128i pa = magnitude(db), pb = magnitude(da), pc = magnitude(_mm_add_epi16(da, db));
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
            const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
            const __m128i predicted = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
            a = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(r, zero), predicted), byte);
            c = b;
            store4<B>(_mm_packus_epi16(a, a), out + 4 * x);
        };
        eachPixel<B>(
            raw, width,
            [&](std::size_t x, __m128i(&r)[4]) {
                for (int k = 0; k < 4; ++k)
                    one(x + std::size_t(k), r[k]);
            },
            one);
        break;
    }
    }
}

// Straight RGBA to premultiplied with Qt's own arithmetic, so that the bytes are those of
// QImage's conversion: each channel c × alpha a as t = c·a, then (t + (t >> 8) + 0x80) >> 8,
// four pixels at a time; blocks without translucency are left as they are.
void premultiplyRow(std::uint8_t *row, std::size_t width)
{
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80);
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u)), ones = _mm_set1_epi32(-1);
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4, row += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(pixels, _mm_andnot_si128(alpha, ones)), ones)) == 0xFFFF)
            continue;
        const auto scaled = [half](__m128i channels) {
            const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xFF), 0xFF);
            const __m128i t = _mm_mullo_epi16(channels, a);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        const __m128i colours = _mm_packus_epi16(scaled(_mm_unpacklo_epi8(pixels, zero)), scaled(_mm_unpackhi_epi8(pixels, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row),
                         _mm_or_si128(_mm_andnot_si128(alpha, colours), _mm_and_si128(alpha, pixels)));
    }
    premultiplyPixels(row, width - x);
}

#else

// A pixel's four channels, widened so that sums of two stay exact.
using Lanes = std::int16_t __attribute__((vector_size(8)));
using Bytes = std::uint8_t __attribute__((vector_size(4)));

// The pixel at `p`: B bytes, or four where the byte after it may be read too (it is another
// pixel's, and the lane it lands in is never kept for an RGB picture).
template <int B, bool Wide>
inline Lanes load(const std::uint8_t *p)
{
    Bytes bytes{};
    std::memcpy(&bytes, p, B == 4 || Wide ? 4 : 3);
    return __builtin_convertvector(bytes, Lanes);
}

inline Lanes loadOut(const std::uint8_t *p)
{
    return load<4, true>(p);
}

// The low byte of each lane; an RGB picture's alpha 255.
template <int B>
inline void store(const Lanes &value, std::uint8_t *p)
{
    Bytes bytes = __builtin_convertvector(value, Bytes);
    if constexpr (B == 3)
        bytes[3] = 255;
    std::memcpy(p, &bytes, 4);
}

// Pixels [x0, x1) of one row unfiltered from `raw` (the row's filtered pixels) into `out`,
// against `above` (the picture's row above, unfiltered, or zeros). `left` and `aboveLeft` carry
// the neighbours from one call to the next. `raw` may lie over `out` as long as each pixel is
// read before the bytes it lies on are written: no pointer here is restrict.
template <int B, bool Wide>
void unfilterSpan(std::uint8_t type, const std::uint8_t *raw, const std::uint8_t *above, std::uint8_t *out,
                  std::size_t x0, std::size_t x1, Lanes &left, Lanes &aboveLeft)
{
    const Lanes byte = {255, 255, 255, 255};
    switch (type) {
    case 0:
        for (std::size_t x = x0; x < x1; ++x)
            store<B>(load<B, Wide>(raw + B * x), out + 4 * x);
        break;
    case 1:
        for (std::size_t x = x0; x < x1; ++x) {
            left = (load<B, Wide>(raw + B * x) + left) & byte;
            store<B>(left, out + 4 * x);
        }
        break;
    case 2:
        for (std::size_t x = x0; x < x1; ++x)
            store<B>(load<B, Wide>(raw + B * x) + loadOut(above + 4 * x), out + 4 * x);  // the store keeps the low byte
        break;
    case 3:
        for (std::size_t x = x0; x < x1; ++x) {
            left = (load<B, Wide>(raw + B * x) + ((left + loadOut(above + 4 * x)) >> 1)) & byte;
            store<B>(left, out + 4 * x);
        }
        break;
    default: {
        // The predictor nearest to left + above − above-left; at the left edge that is the
        // pixel above.
        Lanes a = left, c = aboveLeft;
        for (std::size_t x = x0; x < x1; ++x) {
            const Lanes b = loadOut(above + 4 * x);
            const Lanes db = b - c, da = a - c, dp = db + da;
            const Lanes pa = db < 0 ? -db : db, pb = da < 0 ? -da : da, pc = dp < 0 ? -dp : dp;
            const Lanes predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            a = (load<B, Wide>(raw + B * x) + predicted) & byte;
            c = b;
            store<B>(a, out + 4 * x);
        }
        left = a;
        aboveLeft = c;
        break;
    }
    }
}

// One row of `width`. An RGB row's last pixel is read as its three bytes: the byte after it may
// be the end of the memory.
template <int B>
void unfilterRow(std::uint8_t type, const std::uint8_t *raw, const std::uint8_t *above, std::uint8_t *out,
                 std::size_t width)
{
    Lanes left = {0, 0, 0, 0}, aboveLeft = {0, 0, 0, 0};
    const std::size_t wideEnd = B == 3 ? width - 1 : width;
    unfilterSpan<B, true>(type, raw, above, out, 0, wideEnd, left, aboveLeft);
    if (wideEnd < width)
        unfilterSpan<B, false>(type, raw, above, out, wideEnd, width, left, aboveLeft);
}

void premultiplyRow(std::uint8_t *row, std::size_t width)
{
    premultiplyPixels(row, width);
}

#endif

// The inflated rows laid at the end of the memory and unfiltered over it from the top. Each row
// is read ahead of its own writes, and its pixels end before the next row's inflated bytes
// begin, as long as the margin below holds for every row.
class InPlaceRows {
public:
    InPlaceRows(std::uint8_t *buffer, std::size_t capacity, std::size_t bytesPerLine, int width, int height,
                int bytesPerPixel)
        : m_buffer(buffer), m_bytesPerLine(bytesPerLine), m_width(std::size_t(width)), m_height(height),
          m_bytesPerPixel(bytesPerPixel), m_stride(std::size_t(width) * std::size_t(bytesPerPixel) + 1),
          m_rawAt(capacity - m_stride * std::size_t(height))
    {
    }

    std::uint8_t *inflated() const { return m_buffer + m_rawAt; }
    std::size_t inflatedSize() const { return m_stride * std::size_t(m_height); }

    // Whether every row can be unfiltered over its inflated bytes: the write of each pixel must
    // stay behind the inflated bytes still to be read, the row's and those of the rows after it.
    // The margin grows or shrinks evenly from row to row, so the first and last rows tell.
    bool fitsInPlace() const
    {
        const auto margin = [this](std::int64_t y) {
            return std::int64_t(m_rawAt) + y * std::int64_t(m_stride) + 1 - y * std::int64_t(m_bytesPerLine)
                   - std::int64_t(4 - m_bytesPerPixel) * std::int64_t(m_width);
        };
        return m_bytesPerLine >= m_width * 4 && margin(0) >= 0 && margin(m_height - 1) >= 0;
    }

    // False for a filter type that does not exist. With `premultiply`, each row is premultiplied
    // once the row below has read it.
    bool unfilter(bool premultiply)
    {
        const std::vector<std::uint8_t> zeros(m_width * 4, 0);  // the row above the first
        for (std::int64_t y = 0; y < m_height; ++y) {
            const std::uint8_t *line = inflated() + std::size_t(y) * m_stride;
            const std::uint8_t type = line[0];
            if (type > 4)
                return false;
            std::uint8_t *out = m_buffer + std::size_t(y) * m_bytesPerLine;
            const std::uint8_t *above = y > 0 ? out - m_bytesPerLine : zeros.data();
            if (m_bytesPerPixel == 4)
                unfilterRow<4>(type, line + 1, above, out, m_width);
            else
                unfilterRow<3>(type, line + 1, above, out, m_width);
            if (premultiply && y > 0)
                premultiplyRow(out - m_bytesPerLine, m_width);
        }
        if (premultiply)
            premultiplyRow(m_buffer + std::size_t(m_height - 1) * m_bytesPerLine, m_width);
        return true;
    }

private:
    std::uint8_t *const m_buffer;
    const std::size_t m_bytesPerLine;
    const std::size_t m_width;
    const std::int64_t m_height;
    const int m_bytesPerPixel;
    const std::size_t m_stride;  // of an inflated row
    const std::size_t m_rawAt;   // where the inflated rows start
};

} // namespace

PngRows::PngRows(int width, int height, int bytesPerPixel, bool premultiply)
    : m_width(width), m_height(height), m_bytesPerPixel(bytesPerPixel),
      m_premultiply(premultiply && bytesPerPixel == 4 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
{
}

QImage PngRows::allocate()
{
    if (m_width <= 0 || m_height <= 0 || (m_bytesPerPixel != 3 && m_bytesPerPixel != 4))
        return {};
    // Room for what the inflated rows take beyond the pixels: an RGBA row is a byte longer.
    const qint64 bytesPerLine = qint64(m_width) * 4;
    const qint64 inflated = (qint64(m_width) * m_bytesPerPixel + 1) * m_height;
    const qint64 beyond = std::max<qint64>(0, inflated - bytesPerLine * m_height);
    const qint64 room = (beyond + bytesPerLine - 1) / bytesPerLine;
    if (qint64(m_height) + room > (qint64(1) << 30))
        return {};
    // The inflated rows are written first, from where they start to the end.
    const qint64 inflatedAt = bytesPerLine * (m_height + room) - inflated;
    QImage whole = Decoding::allocateForDecoding(m_width, int(m_height + room), QImage::Format_RGBA8888,
                                                 std::size_t(inflatedAt));
    if (whole.isNull() || whole.bytesPerLine() != bytesPerLine)
        return {};
    m_buffer = whole.bits();
    m_capacity = std::size_t(whole.sizeInBytes());
    m_bytesPerLine = std::size_t(whole.bytesPerLine());
    // The picture is the first rows; the rest is held with it.
    auto *held = new QImage(std::move(whole));
    QImage picture(m_buffer, m_width, m_height, qsizetype(bytesPerLine), QImage::Format_RGBA8888,
                   [](void *info) { delete static_cast<QImage *>(info); }, held);
    if (picture.isNull()) {
        delete held;
        m_buffer = nullptr;
    }
    return picture;
}

bool PngRows::decode(const std::uint8_t *data, std::size_t size)
{
    if (!m_buffer)
        return false;
    const std::size_t inflatedSize = (std::size_t(m_width) * std::size_t(m_bytesPerPixel) + 1) * std::size_t(m_height);
    if (inflatedSize > m_capacity)
        return false;
    InPlaceRows rows(m_buffer, m_capacity, m_bytesPerLine, m_width, m_height, m_bytesPerPixel);
    if (!rows.fitsInPlace())
        return false;
    struct Free {
        void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
    };
    const std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    std::size_t produced = 0;
    return decompressor
           && libdeflate_zlib_decompress(decompressor.get(), data, size, rows.inflated(), rows.inflatedSize(), &produced)
                  == LIBDEFLATE_SUCCESS
           && produced == rows.inflatedSize() && rows.unfilter(m_premultiply);
}
