/*
 * Allocates picture-sized working memory and hands it out as an owning pointer or wrapped in a
 * QImage; croppedRegion() builds on the latter. Both kinds of owner end in the same release(), so
 * allocate() must keep returning memory that free() accepts. Failure travels up as a null pointer
 * or a null picture.
 */
#include "platform/filters/LargeBuffer.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/StraightColor.h"

#include <cstring>

#include <cstdlib>
#include <limits>
#include <sys/mman.h>

namespace Filters {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

void release(void *p)
{
    std::free(p);
}

} // namespace

void LargeBuffer::Free::operator()(void *p) const
{
    release(p);
}

LargeBuffer::Pointer LargeBuffer::allocate(std::size_t bytes)
{
    // Leaving room for one huge page keeps the rounding below from wrapping around.
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - hugePage)
        return Pointer();
    if (bytes < hugePage)
        return Pointer(std::malloc(bytes));
    // aligned_alloc is given a multiple of its alignment: 3 MiB becomes 4 MiB.
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void *p = std::aligned_alloc(hugePage, rounded);
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the buffer still works
    return Pointer(p);
}

QImage LargeBuffer::image(int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    const qsizetype stride = qsizetype(width) * 4;
    Pointer memory = allocate(std::size_t(stride) * std::size_t(height));
    if (!memory)
        return {};
    void *p = memory.release();
    // The picture now owns p and calls release(p) when its last copy goes; a null one has not
    // taken it, so p is freed by hand.
    QImage result(static_cast<uchar *>(p), width, height, stride, QImage::Format_RGBA8888_Premultiplied, release, p);
    if (result.isNull())
        release(p);
    return result;
}

QImage croppedRegion(const QImage &image, const QRect &region)
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return {};
    const QImage source = premultipliedRgba(image);
    QImage out = LargeBuffer::image(r.width(), r.height());
    if (out.isNull())
        return {};
    const WritableRows rows(out);
    constexpr int rowsPerPiece = 64;
    if (!FilterThreads::forEach(FilterThreads::pieces(r.height(), rowsPerPiece), [&](int piece) {
        for (int y = piece * rowsPerPiece; y < std::min(r.height(), (piece + 1) * rowsPerPiece); ++y)
            std::memcpy(rows(y), source.constScanLine(r.top() + y) + std::size_t(r.left()) * 4, std::size_t(r.width()) * 4);
    }))
        return {};
    return out;
}

} // namespace Filters
