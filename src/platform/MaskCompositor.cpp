/*
 * Blends premultiplied pixels through one or two coverage masks, row by row. Both entry points
 * check formats and sizes before anything is written, then clip the area and hand its rows to a
 * per-row loop, on the calling thread for small areas and through QtConcurrent for larger ones.
 * Rows share only inputs they read, and each writes its own scanline, so they need no lock and may
 * run in any order.
 */
#include "platform/MaskCompositor.h"

#include <QtConcurrent/QtConcurrentMap>

#include <cstdint>

namespace MaskCompositor {
namespace {

// x·y/255 with rounding, exact for 8-bit operands.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y)
{
    // For 128 and 128, t = 16384 + 128 = 16512, then (16512 + 64) >> 8 = 64, the rounded value of
    // 64.25.
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

bool formatsMatch(const QImage &destination, const QImage &source, const QImage &mask,
                  const QImage *secondMask, bool needsSource)
{
    if (destination.format() != QImage::Format_RGBA8888_Premultiplied)
        return false;
    if (mask.format() != QImage::Format_Grayscale8 || mask.size() != destination.size())
        return false;
    if (secondMask && (secondMask->format() != QImage::Format_Grayscale8
                       || secondMask->size() != destination.size()))
        return false;
    if (needsSource && (source.format() != QImage::Format_RGBA8888_Premultiplied
                        || source.size() != destination.size()))
        return false;
    return true;
}

void compositeRow(uchar *d, const uchar *s, const uchar *m, const uchar *m2, int x0, int x1, Op op)
{
    for (int x = x0; x < x1; ++x) {
        std::uint32_t coverage = m[x];
        if (m2)
            coverage = mul255(coverage, m2[x]);
        if (coverage == 0)
            continue;
        uchar *dp = d + x * 4;
        // Null only for clear, the one operation below that never reads it.
        const uchar *sp = s ? s + x * 4 : nullptr;
        switch (op) {
        case Op::copy:
            for (int c = 0; c < 4; ++c) {
                const int dv = dp[c];
                const int sv = sp[c];
                // d + (s − d)·m, rounded; the sign is kept out of the multiply.
                dp[c] = uchar(sv >= dv ? dv + int(mul255(std::uint32_t(sv - dv), coverage))
                                       : dv - int(mul255(std::uint32_t(dv - sv), coverage)));
            }
            break;
        case Op::clear: {
            const std::uint32_t keep = 255 - coverage;
            for (int c = 0; c < 4; ++c)
                dp[c] = uchar(mul255(dp[c], keep));
            break;
        }
        case Op::sourceOver: {
            const std::uint32_t sa = mul255(sp[3], coverage);
            const std::uint32_t keep = 255 - sa;
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t v = mul255(sp[c], coverage) + mul255(dp[c], keep);
                // A colour no greater than its alpha keeps the sum within sa + keep = 255. A
                // source colour above its alpha can pass that, and without the clamp a sum of 510
                // would wrap to 254 in the byte.
                dp[c] = uchar(v > 255 ? 255 : v);
            }
            break;
        }
        case Op::destinationOut: {
            // An opaque source at coverage 128 gives keep = 127, so a channel of 200 drops to 100.
            const std::uint32_t keep = 255 - mul255(sp[3], coverage);
            for (int c = 0; c < 4; ++c)
                dp[c] = uchar(mul255(dp[c], keep));
            break;
        }
        }
    }
}

bool run(QImage &destination, const QImage *source, const QImage &mask, Op op,
         const QImage *secondMask, QRect area)
{
    const QRect bounds(QPoint(0, 0), destination.size());
    // A null rectangle means the whole image, while one that misses the image leaves nothing to do
    // and still counts as success.
    area = area.isNull() ? bounds : area.intersected(bounds);
    if (area.isEmpty())
        return true;
    // QRect::right() is the last column inside, so adding one makes x1 exclusive.
    const int x0 = area.left(), x1 = area.right() + 1;
    QList<int> rows;
    rows.reserve(area.height());
    for (int y = area.top(); y <= area.bottom(); ++y)
        rows.append(y);
    uchar *dBits = destination.bits();  // detaches once, before the rows are shared out
    const qsizetype dStride = destination.bytesPerLine();
    auto work = [&](int y) {
        compositeRow(dBits + y * dStride, source ? source->constScanLine(y) : nullptr,
                     mask.constScanLine(y), secondMask ? secondMask->constScanLine(y) : nullptr,
                     x0, x1, op);
    };
    if (qint64(area.width()) * area.height() < 256 * 256) {
        for (int y : rows)
            work(y);
    } else {
        // Returns only once every row is done, so the locals that work captures by reference
        // outlive their use.
        QtConcurrent::blockingMap(rows, work);
    }
    return true;
}

} // namespace

bool composite(QImage &destination, const QImage &source, const QImage &mask, Op op,
               const QImage *secondMask, QRect area)
{
    const bool needsSource = op != Op::clear;
    if (!formatsMatch(destination, source, mask, secondMask, needsSource))
        return false;
    return run(destination, needsSource ? &source : nullptr, mask, op, secondMask, area);
}

bool clear(QImage &destination, const QImage &mask, const QImage *secondMask, QRect area)
{
    if (!formatsMatch(destination, QImage(), mask, secondMask, false))
        return false;
    return run(destination, nullptr, mask, Op::clear, secondMask, area);
}

} // namespace MaskCompositor
