#include "platform/codec/engine/PngRows.h"

#include "platform/FreshMemory.h"
#include "platform/codec/DecoderSupport.h"

#include <QThread>
#include <QtEndian>
#include <qrgb.h>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// Pixels [x0, x1) of a row of `width`. An RGB row's last pixel is read as its three bytes: the
// byte after it may be the end of the memory, or another row's.
template <int B>
void unfilterBlock(std::uint8_t type, const std::uint8_t *raw, const std::uint8_t *above, std::uint8_t *out,
                   std::size_t x0, std::size_t x1, std::size_t width)
{
    // The neighbours of the block's first pixel, unfiltered already (in this row's own lane 3
    // an RGB picture has its alpha, which nothing keeps).
    Lanes left = x0 ? loadOut(out + 4 * (x0 - 1)) : Lanes{0, 0, 0, 0};
    Lanes aboveLeft = x0 ? loadOut(above + 4 * (x0 - 1)) : Lanes{0, 0, 0, 0};
    const std::size_t wideEnd = B == 3 && x1 == width ? x1 - 1 : x1;
    unfilterSpan<B, true>(type, raw, above, out, x0, wideEnd, left, aboveLeft);
    if (wideEnd < x1)
        unfilterSpan<B, false>(type, raw, above, out, wideEnd, x1, left, aboveLeft);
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

constexpr std::size_t blockPixels = 256;
constexpr int maxThreads = 4;
constexpr std::size_t populateSlice = std::size_t(2) << 20;

// One decode's rows on several threads. Row y goes to thread y mod n, which unfilters it a
// block at a time once the row above has got past the block, and says how far it got; so rows
// end in order. Before it writes a row at all, the inflated row furthest down that lies under
// the row's pixels must have been read (the bottom rows' pixels lie over the inflated rows just
// above them).
class Wavefront {
public:
    Wavefront(std::uint8_t *buffer, std::size_t capacity, std::size_t bytesPerLine, int width, int height,
              int bytesPerPixel, bool premultiply)
        : m_buffer(buffer), m_bytesPerLine(bytesPerLine), m_width(std::size_t(width)), m_height(height),
          m_bytesPerPixel(bytesPerPixel), m_premultiply(premultiply),
          m_stride(std::size_t(width) * std::size_t(bytesPerPixel) + 1),
          m_rawAt(capacity - m_stride * std::size_t(height)), m_capacity(capacity),
          m_zeros(std::size_t(width) * 4, 0)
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

    // Runs on `threads` threads, this one included, after `inflate` has filled the inflated
    // rows; the others ask for the memory's pages meanwhile. False when `inflate` fails or a row
    // is broken.
    template <typename Inflate>
    bool run(int threads, const Inflate &inflate)
    {
        m_progress = std::make_unique<Progress[]>(std::size_t(std::max(threads, 1)));
        std::vector<std::thread> helpers;
        try {
            for (int t = 1; t < threads; ++t)
                helpers.emplace_back([this, t] { help(t); });
        } catch (const std::system_error &) {
            // Fewer threads: the rows are shared among those there are.
        }
        const bool inflatedWhole = inflate();
        m_inflated.store(true, std::memory_order_relaxed);
        {
            std::lock_guard lock(m_mutex);
            m_threads = int(helpers.size()) + 1;
            m_phase = inflatedWhole ? Phase::rows : Phase::failed;
        }
        m_phaseChanged.notify_all();
        if (inflatedWhole)
            rows(0);
        for (std::thread &helper : helpers)
            helper.join();
        return !m_failed.load(std::memory_order_relaxed) && inflatedWhole;
    }

private:
    enum class Phase { inflating, rows, failed };
    struct alignas(64) Progress {
        std::atomic<std::uint64_t> reached{0};  // row × (width + 1) + the pixels done
    };

    void help(int t)
    {
        // Pages ahead of the inflate first (it writes the end of the memory from its start),
        // then the pixels' own.
        const std::size_t slicesAfter = (m_capacity - m_rawAt + populateSlice - 1) / populateSlice;
        const std::size_t slicesBefore = (m_rawAt + populateSlice - 1) / populateSlice;
        for (std::size_t i = m_nextSlice++; i < slicesAfter + slicesBefore; i = m_nextSlice++) {
            if (m_inflated.load(std::memory_order_relaxed))
                break;  // the rows can start: each thread's own writes fault its pages in
            const std::size_t at = i < slicesAfter ? m_rawAt + i * populateSlice : (i - slicesAfter) * populateSlice;
            const std::size_t end = i < slicesAfter ? m_capacity : m_rawAt;
            FreshMemory::populate(m_buffer + at, std::min(populateSlice, end - at));
        }
        std::unique_lock lock(m_mutex);
        m_phaseChanged.wait(lock, [this] { return m_phase != Phase::inflating; });
        const bool go = m_phase == Phase::rows && t < m_threads;
        lock.unlock();
        if (go)
            rows(t);
    }

    std::uint64_t mark(std::int64_t row, std::size_t pixels) const
    {
        return std::uint64_t(row) * (m_width + 1) + pixels;
    }

    // Waits until `row` has `pixels` done; false when a row broke. A short spin first (the row
    // above is usually a block ahead), then asleep, so that a thread the system has put aside
    // costs the others no processor time while they wait for it.
    bool waitFor(std::int64_t row, std::size_t pixels) const
    {
        const std::atomic<std::uint64_t> &reached = m_progress[std::size_t(row % m_threads)].reached;
        const std::uint64_t wanted = mark(row, pixels);
        int spins = 0;
        for (std::uint64_t seen = reached.load(std::memory_order_acquire); seen < wanted;
             seen = reached.load(std::memory_order_acquire)) {
            if (m_failed.load(std::memory_order_relaxed))
                return false;
            if (++spins < 256) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                reached.wait(seen, std::memory_order_acquire);
            }
        }
        return !m_failed.load(std::memory_order_relaxed);
    }

    void publish(std::int64_t row, std::size_t pixels)
    {
        std::atomic<std::uint64_t> &reached = m_progress[std::size_t(row % m_threads)].reached;
        reached.store(mark(row, pixels));
        // After a row broke, the last word on every row is "given up" (see fail()).
        if (m_failed.load())
            reached.store(UINT64_MAX);
        reached.notify_all();
    }

    // Every waiting thread wakes and gives up.
    void fail()
    {
        m_failed.store(true);
        for (int t = 0; t < m_threads; ++t) {
            m_progress[std::size_t(t)].reached.store(UINT64_MAX);
            m_progress[std::size_t(t)].reached.notify_all();
        }
    }

    // The row furthest down, above `y`, whose inflated bytes lie under row y's pixels; -1 for none.
    std::int64_t lastRowUnder(std::int64_t y) const
    {
        const std::int64_t start = y * std::int64_t(m_bytesPerLine);
        const std::int64_t end = start + std::int64_t(m_width) * 4;
        const std::int64_t rawAt = std::int64_t(m_rawAt), stride = std::int64_t(m_stride);
        if (end <= rawAt)
            return -1;
        const std::int64_t row = std::min((end - 1 - rawAt) / stride, y - 1);
        return row >= 0 && rawAt + (row + 1) * stride > start ? row : -1;
    }

    void rows(int t)
    {
        const int threads = m_threads;
        for (std::int64_t y = t; y < m_height; y += threads) {
            const std::uint8_t *line = inflated() + std::size_t(y) * m_stride;
            const std::uint8_t type = line[0];
            if (type > 4) {
                fail();
                return;
            }
            if (const std::int64_t under = lastRowUnder(y); under >= 0 && !waitFor(under, m_width))
                return;
            std::uint8_t *out = m_buffer + std::size_t(y) * m_bytesPerLine;
            const std::uint8_t *above = y > 0 ? out - m_bytesPerLine : m_zeros.data();
            for (std::size_t x0 = 0; x0 < m_width; x0 += blockPixels) {
                const std::size_t x1 = std::min(m_width, x0 + blockPixels);
                if (y > 0 && !waitFor(y - 1, x1))
                    return;
                if (m_bytesPerPixel == 4)
                    unfilterBlock<4>(type, line + 1, above, out, x0, x1, m_width);
                else
                    unfilterBlock<3>(type, line + 1, above, out, x0, x1, m_width);
                publish(y, x1);
            }
            // The row above has been read for the last time.
            if (m_premultiply && y > 0)
                premultiplyRow(out - m_bytesPerLine, m_width);
            if (m_premultiply && y == m_height - 1)
                premultiplyRow(out, m_width);
        }
    }

    std::uint8_t *const m_buffer;
    const std::size_t m_bytesPerLine;
    const std::size_t m_width;
    const std::int64_t m_height;
    const int m_bytesPerPixel;
    const bool m_premultiply;
    const std::size_t m_stride;  // of an inflated row
    const std::size_t m_rawAt;   // where the inflated rows start
    const std::size_t m_capacity;
    const std::vector<std::uint8_t> m_zeros;  // the row above the first

    std::unique_ptr<Progress[]> m_progress;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_inflated = false;
    std::atomic<std::size_t> m_nextSlice = 0;
    std::mutex m_mutex;
    std::condition_variable m_phaseChanged;
    Phase m_phase = Phase::inflating;
    int m_threads = 1;
};

} // namespace

PngRows::PngRows(int width, int height, int bytesPerPixel, bool premultiply)
    : m_width(width), m_height(height), m_bytesPerPixel(bytesPerPixel),
      m_premultiply(premultiply && bytesPerPixel == 4), m_threads(1)
{
    // Below a megapixel the rows take a few milliseconds on one thread. The count comes from
    // the threads' affinity (std::thread's reads a file, which the decoder helper may not open).
    if (qint64(width) * height >= (qint64(1) << 20))
        m_threads = std::clamp(QThread::idealThreadCount(), 1, std::min(maxThreads, std::max(height, 1)));
}

QImage PngRows::allocate()
{
    if (m_width <= 0 || m_height <= 0 || (m_bytesPerPixel != 3 && m_bytesPerPixel != 4))
        return {};
    // Room for what the inflated rows take beyond the pixels (an RGBA row is a byte longer),
    // and, with several threads, a few rows more, so that the bottom rows' pixels lie over
    // inflated rows read long before rather than just before.
    const qint64 bytesPerLine = qint64(m_width) * 4;
    const qint64 inflated = (qint64(m_width) * m_bytesPerPixel + 1) * m_height;
    const qint64 beyond = std::max<qint64>(0, inflated - bytesPerLine * m_height);
    const qint64 room = (beyond + bytesPerLine - 1) / bytesPerLine + (m_threads > 1 ? m_threads + 1 : 0);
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
    Wavefront rows(m_buffer, m_capacity, m_bytesPerLine, m_width, m_height, m_bytesPerPixel, m_premultiply);
    if (!rows.fitsInPlace())
        return false;
    struct Free {
        void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
    };
    const std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return false;
    return rows.run(m_threads, [&] {
        std::size_t produced = 0;
        return libdeflate_zlib_decompress(decompressor.get(), data, size, rows.inflated(), rows.inflatedSize(), &produced)
                   == LIBDEFLATE_SUCCESS
               && produced == rows.inflatedSize();
    });
}
