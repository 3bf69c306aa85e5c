/*
 * Turns a picture's rows into the zlib stream that a PNG's image data holds. imageData lays the
 * rows out as PNG wants them, a filter byte and then the pixels, and takes one of two paths. Batch
 * writing leaves the rows unfiltered and hands them to libdeflate in one call on the calling
 * thread. Otherwise bands of rows are filtered on several threads, and deflateInPieces compresses
 * the result in parallel and joins the parts into one stream. Running out of memory for the rows
 * or a compressor's failure comes back as nullopt, not as a partial stream.
 */
#include "platform/codec/PngStream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace PngStream {
namespace {

constexpr int windowSize = 32 * 1024;  // deflate's window: what each piece is primed with

// Runs body(i) for i in [0, count) on up to the machine's cores, the caller included; false when
// a piece threw (then the result is incomplete).
bool forEachPiece(int count, const std::function<void(int)> &body)
{
    // Shared by all threads: each takes the next index not yet handed out, so no piece runs twice
    // and a slow piece does not hold up the others.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            try {
                body(i);
            } catch (...) {
                // An exception leaving a std::thread's function would end the program, so it
                // becomes a flag; pieces already started finish, and no new ones begin.
                failed = true;
            }
        }
    };
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    std::vector<std::thread> helpers;
    try {
        // Counts from 1 because the caller is a worker too: 3 pieces on 8 cores start 2 helpers,
        // and a single piece starts none.
        for (int t = 1; t < std::min(threads, count); ++t)
            helpers.emplace_back(work);
    } catch (const std::exception &) {
        // Fewer threads than hoped: the ones running, and this one, do all the pieces.
    }
    // The helpers use `work`, `next` and `body` by reference, so all must be joined before this
    // function returns.
    work();
    for (std::thread &helper : helpers)
        helper.join();
    return !failed;
}

// PNG's Paeth predictor: whichever of left, above and upper left lies nearest to a + b - c. With a
// = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned. Ties
// must go to a, then b, then c, since a decoder repeats the same choice.
inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The row with each of the five filters applied; the one whose bytes, read as signed, sum to the
// least in absolute value is kept (libpng's own heuristic), the first of equals winning.
void filterRow(const std::uint8_t *row, const std::uint8_t *above, int length, int bpp, std::uint8_t *out,
               std::vector<std::uint8_t> &scratch)
{
    scratch.resize(std::size_t(length) * 4);
    std::uint8_t *candidates[5] = {nullptr, scratch.data(), scratch.data() + length, scratch.data() + 2 * length,
                                   scratch.data() + 3 * length};
    // Filter 0 is the row itself, so it has a sum but no buffer; candidates[0] stays null and is
    // not read.
    std::uint64_t sums[5] = {};
    for (int i = 0; i < length; ++i) {
        const int x = row[i];
        // Neighbours are whole pixels away (bpp bytes) and are taken from unfiltered bytes; those
        // outside the picture count as 0.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= bpp ? above[i - bpp] : 0;
        // Differences wrap modulo 256, which the decoder's addition undoes: 3 - 5 is stored as 254
        // and weighs 2 in the sum below.
        const std::uint8_t v[5] = {std::uint8_t(x), std::uint8_t(x - a), std::uint8_t(x - b),
                                   std::uint8_t(x - ((a + b) >> 1)), std::uint8_t(x - paeth(a, b, c))};
        for (int f = 1; f < 5; ++f)
            candidates[f][i] = v[f];
        for (int f = 0; f < 5; ++f)
            sums[f] += v[f] < 128 ? v[f] : 256 - v[f];
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    out[0] = std::uint8_t(best);
    std::copy_n(best == 0 ? row : candidates[best], length, out + 1);
}

// Row y of the picture as the file holds it: RGBA as it is, RGB without each fourth byte.
void loadRow(const QImage &straight, int y, bool withAlpha, std::uint8_t *into)
{
    const uchar *pixels = straight.constScanLine(y);
    const int width = straight.width();
    if (withAlpha) {
        // Copies width * 4 bytes rather than the image's bytes per line, so padding after a row
        // stays out of the file.
        std::copy_n(pixels, qsizetype(width) * 4, into);
        return;
    }
    for (int x = 0; x < width; ++x)
        std::copy_n(pixels + 4 * x, 3, into + 3 * x);
}

// The zlib stream of the unfiltered rows, deflated at level 6 in one call.
std::optional<QByteArray> deflateInOne(const QByteArray &rows)
{
    struct Free {
        void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
    };
    const std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(6));
    if (!compressor)
        return std::nullopt;
    QByteArray stream;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), std::size_t(rows.size()));
    try {
        stream.resize(qsizetype(bound));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    if (std::size_t(stream.size()) != bound)
        return std::nullopt;
    const std::size_t written = libdeflate_zlib_compress(compressor.get(), rows.constData(), std::size_t(rows.size()),
                                                         stream.data(), bound);
    // libdeflate returns 0 when the output did not fit.
    if (written == 0)
        return std::nullopt;
    stream.resize(qsizetype(written));
    return stream;
}

void appendBigEndian(QByteArray &out, std::uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

} // namespace

std::optional<QByteArray> imageData(const QImage &straight, bool withAlpha, PngWriting writing)
{
    const int width = straight.width();
    const int height = straight.height();
    const int bpp = withAlpha ? 4 : 3;
    const qsizetype rowLength = qsizetype(width) * bpp;
    QByteArray filtered;
    try {
        filtered.resize((rowLength + 1) * height);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    if (filtered.size() != (rowLength + 1) * height)
        return std::nullopt;
    // Taken once, before any thread starts: the bands then write through this pointer, each to its
    // own rows.
    auto *out = reinterpret_cast<std::uint8_t *>(filtered.data());
    if (writing == PngWriting::batch) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t *row = out + qsizetype(y) * (rowLength + 1);
            row[0] = 0;  // no filter
            loadRow(straight, y, withAlpha, row + 1);
        }
        return deflateInOne(filtered);
    }
    constexpr int bandRows = 64;
    // Rounded up so that a short last band counts: 130 rows make 3 bands, the last with 2 rows.
    const bool done = forEachPiece((height + bandRows - 1) / bandRows, [&](int band) {
        std::vector<std::uint8_t> current(static_cast<std::size_t>(rowLength));
        std::vector<std::uint8_t> previous(static_cast<std::size_t>(rowLength));
        std::vector<std::uint8_t> scratch;
        const auto load = [&](int y, std::vector<std::uint8_t> &into) { loadRow(straight, y, withAlpha, into.data()); };
        const int first = band * bandRows;
        const int last = std::min(height, first + bandRows);
        // Filters look at the original row above, not its filtered form, so a band reads it from
        // the picture and need not wait for the band before.
        if (first > 0)
            load(first - 1, previous);
        for (int y = first; y < last; ++y) {
            load(y, current);
            filterRow(current.data(), y > 0 ? previous.data() : nullptr, int(rowLength), bpp,
                      out + qsizetype(y) * (rowLength + 1), scratch);
            // The row just filtered becomes the one above; the other buffer is overwritten by the
            // next load.
            current.swap(previous);
        }
    });
    if (!done)
        return std::nullopt;
    return deflateInPieces(filtered, Z_DEFAULT_COMPRESSION);
}

std::optional<QByteArray> deflateInPieces(const QByteArray &data, int level, qsizetype pieceSize)
{
    pieceSize = std::max<qsizetype>(pieceSize, 1);
    const auto *bytes = reinterpret_cast<const Bytef *>(data.constData());
    const qsizetype total = data.size();
    // Empty data still gets one piece, so that the stream has a final block.
    const int count = int(std::max<qsizetype>(1, (total + pieceSize - 1) / pieceSize));
    // One slot per piece, sized beforehand, so threads write without a lock.
    std::vector<QByteArray> pieces(static_cast<std::size_t>(count));
    std::vector<uLong> sums(static_cast<std::size_t>(count));
    std::atomic<bool> failed{false};
    const bool ran = forEachPiece(count, [&](int i) {
        const qsizetype start = qsizetype(i) * pieceSize;
        const qsizetype length = std::min(pieceSize, total - start);
        sums[std::size_t(i)] = adler32(adler32(0, nullptr, 0), bytes + start, uInt(length));
        z_stream z{};
        // Negative window bits give raw deflate with no header or checksum of its own, so the
        // pieces can be laid end to end.
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
            failed = true;
            return;
        }
        if (start > 0) {
            const qsizetype primed = std::min<qsizetype>(windowSize, start);
            // A decoder has these bytes in its window when it reaches the piece, so matches may
            // reach back over the boundary.
            deflateSetDictionary(&z, bytes + start - primed, uInt(primed));
        }
        QByteArray &piece = pieces[std::size_t(i)];
        piece.resize(qsizetype(deflateBound(&z, uLong(length))) + 16);
        z.next_in = const_cast<Bytef *>(bytes + start);
        z.avail_in = uInt(length);
        z.next_out = reinterpret_cast<Bytef *>(piece.data());
        z.avail_out = uInt(piece.size());
        const bool lastPiece = i == count - 1;
        // A sync flush ends on a byte boundary without marking a final block, so the next piece
        // can follow directly; only the last piece ends the stream.
        const int status = deflate(&z, lastPiece ? Z_FINISH : Z_SYNC_FLUSH);
        if (status != (lastPiece ? Z_STREAM_END : Z_OK) || z.avail_in != 0)
            failed = true;
        piece.resize(qsizetype(z.total_out));
        deflateEnd(&z);
    });
    if (!ran || failed)
        return std::nullopt;

    // Two header bytes and the four of the checksum.
    qsizetype size = 6;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    QByteArray stream;
    stream.reserve(size);
    // CMF 0x78: deflate with a 32 KiB window; FLG: no preset dictionary, the level class of
    // zlib's default, and the check bits that make the pair a multiple of 31.
    const int levelClass = level == Z_DEFAULT_COMPRESSION ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int flags = levelClass << 6;
    stream.append(char(0x78));
    // For level class 2 the flags are 128: 0x78 * 256 + 128 = 30848 leaves 3 modulo 31, so 28 is
    // added, giving 0x9C. The outer modulo turns 31 into 0 when nothing is needed.
    stream.append(char(flags + (31 - (0x78 * 256 + flags) % 31) % 31));
    uLong sum = sums[0];
    stream.append(pieces[0]);
    for (int i = 1; i < count; ++i) {
        const qsizetype start = qsizetype(i) * pieceSize;
        // Joins the checksums in order, without reading the data again; it needs the second part's
        // uncompressed length, which may be shorter for the last piece.
        sum = adler32_combine(sum, sums[std::size_t(i)], z_off_t(std::min(pieceSize, total - start)));
        stream.append(pieces[std::size_t(i)]);
    }
    appendBigEndian(stream, std::uint32_t(sum));
    return stream;
}

} // namespace PngStream
