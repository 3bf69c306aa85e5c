/*
 * Supplies the format decoders with pixel memory and with a zlib inflate that has an output limit.
 * Memory for decoding comes from the installed allocator if it delivers, then from huge pages for
 * large pictures, then from a plain QImage. A failure in one of the first two steps falls through
 * to a plain image.
 */
#include "platform/codec/DecoderSupport.h"

#include "platform/codec/DecodeAllocator.h"

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>

namespace {

std::atomic<DecodeAllocator::Function> installedAllocator = nullptr;

} // namespace

void DecodeAllocator::install(Function allocate)
{
    installedAllocator.store(allocate, std::memory_order_release);
}

namespace Decoding {

QImage allocate(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, format);
    if (image.isNull())
        return {};
    image.fill(0);
    return image;
}

QImage allocateForDecoding(int width, int height, QImage::Format format, std::size_t writtenFrom)
{
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const qint64 size = qint64(bytesPerLine) * height;
    // The size above assumes 4 bytes a pixel, so other formats take the plain path.
    if (QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage(width, height, format);
    // Below a megabyte a copy costs less than a memory file of its own.
    if (const DecodeAllocator::Function allocate = installedAllocator.load(std::memory_order_acquire);
        allocate && size >= (1 << 20)) {
        QImage placed = allocate(width, height, format, writtenFrom);
        // An image that differs from the request in size or format is dropped, and the steps below
        // run instead.
        if (!placed.isNull() && placed.width() == width && placed.height() == height && placed.format() == format)
            return placed;
    }
    constexpr qint64 hugePage = 2 << 20;
    // The limit is 16 MiB, which 2048 × 2048 pixels just reach. Larger sizes are rounded up to
    // whole huge pages: 17,000,000 bytes become 9 pages, 18,874,368 bytes.
    if (size < 8 * hugePage)
        return QImage(width, height, format);
    void *buffer = nullptr;
    const size_t rounded = size_t((size + hugePage - 1) / hugePage * hugePage);
    if (posix_memalign(&buffer, size_t(hugePage), rounded) != 0 || !buffer)
        return QImage(width, height, format);
    madvise(buffer, rounded, MADV_HUGEPAGE);  // advice only: without it the pages stay small
    // The image frees the buffer through this function when its last copy goes.
    QImage image(static_cast<uchar *>(buffer), width, height, bytesPerLine, format, [](void *p) { std::free(p); },
                 buffer);
    if (image.isNull())
        std::free(buffer);
    return image;
}

std::optional<QByteArray> inflate(const char *data, qsizetype size, qsizetype maxOutput)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(size);
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof(chunk);
        status = ::inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof(chunk) - stream.avail_out));
        // Checked after each chunk, so `out` passes the limit by at most 16384 bytes before the
        // stream is given up.
        if (out.size() > maxOutput) {
            status = Z_MEM_ERROR;
            break;
        }
        // A full chunk may mean that more output is waiting inside zlib, so the loop only stops
        // when there was room left.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;  // input ended before the stream did
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace Decoding
