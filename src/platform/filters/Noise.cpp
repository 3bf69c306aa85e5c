#include "platform/filters/Noise.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/StraightColor.h"

#include <cmath>
#include <vector>

namespace Filters {

// SplitMix64's state only ever grows by the same constant, so draw n can be computed on its
// own: that lets rows run in parallel while the sequence stays the one a single loop would make.
double Noise::draw(std::uint64_t index)
{
    std::uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    return double(z >> 11) * 0x1.0p-53;
}

QImage Noise::apply(const QImage &image, const QRect &region) const
{
    QImage out = croppedRegion(image, region);
    if (out.isNull() || !std::isfinite(amount) || !std::isfinite(color))
        return out;
    const int width = out.width(), height = out.height();
    const int drawsPerPixel = color > 0 ? 4 : 1;

    // Draws used before each row: one pass counting the visible pixels of every row.
    std::vector<std::uint64_t> firstDraw(std::size_t(height) + 1, 0);
    constexpr int rowsPerPiece = 32;
    const int pieces = FilterThreads::pieces(height, rowsPerPiece);
    if (!FilterThreads::forEach(pieces, [&](int piece) {
        const int y1 = std::min(height, (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *p = out.constScanLine(y);
            std::uint64_t visible = 0;
            for (int x = 0; x < width; ++x)
                visible += p[x * 4 + 3] != 0;
            firstDraw[std::size_t(y) + 1] = visible * drawsPerPixel;
        }
    }))
        return {};
    for (int y = 0; y < height; ++y)
        firstDraw[std::size_t(y) + 1] += firstDraw[std::size_t(y)];

    const WritableRows outRows(out);
    const double scale = amount * 255;
    if (!FilterThreads::forEach(pieces, [&](int piece) {
        const int y1 = std::min(height, (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            std::uint8_t *p = outRows(y);
            std::uint64_t next = firstDraw[std::size_t(y)];
            for (int x = 0; x < width; ++x, p += 4) {
                const int A = p[3];
                if (A == 0)
                    continue;
                const double grey = (draw(next++) - 0.5) * (1 - color);
                double terms[3] = {0, 0, 0};
                if (color > 0)
                    for (double &term : terms)
                        term = (draw(next++) - 0.5) * color;
                for (int c = 0; c < 3; ++c) {
                    double v = p[c] + (terms[c] + grey) * scale * A / 255;
                    v = v < 0 ? 0 : (v > A ? A : v);
                    p[c] = static_cast<std::uint8_t>(v);  // truncated toward zero
                }
            }
        }
    }))
        return {};
    return out;
}

} // namespace Filters
