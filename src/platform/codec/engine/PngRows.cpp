#include "platform/codec/engine/PngRows.h"

#include "platform/codec/DecoderSupport.h"

#include <QtEndian>
#include <qrgb.h>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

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

// Straight RGBA to premultiplied with Qt's own arithmetic, so that the bytes are those of
// QImage's conversion.
void premultiplyRow(std::uint8_t *row, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, row += 4) {
        if (row[3] == 255)
            continue;
        const QRgb pixel = qPremultiply(qFromLittleEndian<quint32>(row));  // RGBA bytes read as ABGR: alpha on top
        qToLittleEndian(pixel, row);
    }
}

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
    QImage whole = Decoding::allocateForDecoding(m_width, int(m_height + room), QImage::Format_RGBA8888);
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
