/*
 * Sharpens by blurring the requested region and then pushing each source pixel away from its
 * blurred counterpart. The blurred image doubles as the output buffer: a pixel there is read as
 * the neighbourhood's colour and then overwritten in place.
 */
#include "platform/filters/UnsharpMask.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/GaussianBlur.h"
#include "platform/filters/StraightColor.h"

#include <cmath>

namespace Filters {

QImage UnsharpMask::apply(const QImage &image, const QRect &region) const
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return {};
    if (!std::isfinite(intensity) || intensity == 0)
        return croppedRegion(image, r);
    QImage out = GaussianBlur{radius}.apply(image, r);
    if (out.isNull())
        return out;
    const QImage source = premultipliedRgba(image);
    const float k = float(intensity);
    constexpr int rowsPerPiece = 16;
    const WritableRows outRows(out);
    if (!FilterThreads::forEach(FilterThreads::pieces(r.height(), rowsPerPiece), [&](int piece) {
        const int y1 = std::min(r.height(), (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            // The source is the whole picture and the output only the region, so the region's
            // offset applies to the source alone.
            const std::uint8_t *in = source.constScanLine(r.top() + y) + std::size_t(r.left()) * 4;
            std::uint8_t *o = outRows(y);
            for (int x = 0; x < r.width(); ++x, in += 4, o += 4) {
                if (in[3] == 0) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                const StraightColor c = unpremultiplied(in);
                // A blurred alpha of 0 leaves no colour to divide out; the source colour stands
                // in, which makes the difference zero.
                const StraightColor b = o[3] ? unpremultiplied(o) : c;
                // With k = 0.5, a source of 0.6 over a blur of 0.4 becomes 0.6 + 0.2 × 0.5 = 0.7.
                storePremultiplied({c.r + (c.r - b.r) * k, c.g + (c.g - b.g) * k, c.b + (c.b - b.b) * k, c.a}, o);
            }
        }
    }))
        return {};
    return out;
}

} // namespace Filters
