/*
 * Multiplies each pixel's colour by a factor taken from its distance to the centre, working in
 * place on a cropped copy of the region. Squared column distances are worked out once, then pieces
 * of 16 rows read that shared table and write their own rows.
 */
#include "platform/filters/VignetteEffect.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/StraightColor.h"

#include <cmath>
#include <vector>

namespace Filters {

QImage VignetteEffect::apply(const QImage &image, const QRect &region) const
{
    QImage out = croppedRegion(image, region);
    if (out.isNull())
        return out;
    if (!std::isfinite(radius) || !std::isfinite(intensity) || !std::isfinite(falloff)
        || !std::isfinite(center.x()) || !std::isfinite(center.y()) || intensity == 0)
        return out;
    const QRect r = region.intersected(image.rect());
    const double f = std::clamp(falloff, 0.0, 1.0);
    // A radius of 150 with falloff 0.5 eases between 75 and 225. With falloff 0 both limits are
    // equal, so one of the first two branches below takes every distance and the division never
    // meets a zero span.
    const double inner = std::max(0.0, radius) * (1 - f), outer = std::max(0.0, radius) * (1 + f);
    const float k = float(intensity);

    auto factorAt = [&](double distance) {
        double t;
        if (distance <= inner)
            t = 0;
        else if (distance >= outer)
            t = 1;
        else {
            const double u = (distance - inner) / (outer - inner);
            // Smoothstep: u = 0.5 gives 0.25 × 2 = 0.5, and the slope is zero at both ends, so the
            // easing shows no edge where it starts or stops.
            t = u * u * (3 - 2 * u);
        }
        return 1.f - k * float(t);
    };

    const int width = out.width();
    std::vector<double> dx2(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double dx = r.x() + x + 0.5 - center.x();
        dx2[std::size_t(x)] = dx * dx;
    }
    constexpr int rowsPerPiece = 16;
    const WritableRows outRows(out);
    if (!FilterThreads::forEach(FilterThreads::pieces(out.height(), rowsPerPiece), [&](int piece) {
        const int y1 = std::min(out.height(), (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const double dy = r.y() + y + 0.5 - center.y();
            std::uint8_t *p = outRows(y);
            for (int x = 0; x < width; ++x, p += 4) {
                const float a = p[3];
                if (a == 0)
                    continue;
                const float factor = factorAt(std::sqrt(dx2[std::size_t(x)] + dy * dy));
                // Scaling premultiplied components scales the straight colour the same way.
                for (int c = 0; c < 3; ++c) {
                    const float v = p[c] * factor;
                    // A premultiplied component may not exceed its alpha, which a lightening
                    // factor could cause: with alpha 200, 230.4 is stored as 200. The cast
                    // truncates, so 0.5 is added to round.
                    p[c] = static_cast<std::uint8_t>((v < 0.f ? 0.f : (v > a ? a : v)) + 0.5f);
                }
            }
        }
    }))
        return {};
    return out;
}

} // namespace Filters
