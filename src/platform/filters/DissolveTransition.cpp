/*
 * Blends two equally sized pictures in premultiplied RGBA, weighting bytes in integer arithmetic
 * over bands of rows run in parallel. Times at either end return a converted input without
 * blending.
 */
#include "platform/filters/DissolveTransition.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/LargeBuffer.h"
#include "platform/filters/StraightColor.h"

#include <cmath>

namespace Filters {

QImage DissolveTransition::apply(const QImage &sourceImage, const QImage &targetImage) const
{
    if (sourceImage.size() != targetImage.size() || sourceImage.isNull())
        return {};
    const QImage source = premultipliedRgba(sourceImage), target = premultipliedRgba(targetImage);
    // A NaN or infinite time, even positive infinity, counts as 0 and gives the source.
    const double t = std::isfinite(time) ? std::clamp(time, 0.0, 1.0) : 0.0;
    if (t >= 1)
        return target;
    if (t <= 0)
        return source;
    QImage out = LargeBuffer::image(source.width(), source.height());
    if (out.isNull())
        return {};
    // Fixed point with 16 fractional bits: exact for the halves the tests rely on.
    const int weight = int(std::lround(t * 65536));
    // Counts bytes, not pixels: alpha blends like the colours, so no colour exceeds its alpha.
    const int width = source.width() * 4;
    constexpr int rowsPerPiece = 32;
    const WritableRows outRows(out);
    if (!FilterThreads::forEach(FilterThreads::pieces(source.height(), rowsPerPiece), [&](int piece) {
        const int y1 = std::min(source.height(), (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *s = source.constScanLine(y), *d = target.constScanLine(y);
            std::uint8_t *o = outRows(y);
            for (int i = 0; i < width; ++i) {
                // Stays between s and d, so it fits an int. With 10, 21 and weight 32768 it is
                // 15.5 in fixed point, stored as 16.
                const int v = s[i] * 65536 + (d[i] - s[i]) * weight;
                o[i] = static_cast<std::uint8_t>((v + 32768) >> 16);
            }
        }
    }))
        return {};
    return out;
}

} // namespace Filters
