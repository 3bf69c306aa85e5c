/*
 * Measures a region's brightness spread and colourfulness, then applies the resulting settings as
 * one colour chain. analyse counts rows in parallel pieces, merges them and derives black point,
 * white point and saturation; apply only reads those fields, so settings from one region can serve
 * another. When nothing is visible or the pieces cannot all run, analyse returns the defaults,
 * which change nothing.
 */
#include "platform/filters/AutoEnhance.h"

#include "platform/filters/ColorClamp.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/ColorMatrix.h"
#include "platform/filters/FilterThreads.h"

#include <array>
#include <mutex>
#include <vector>

namespace Filters {

AutoEnhance AutoEnhance::analyse(const QImage &image, const QRect &region)
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return {};
    const QImage source = premultipliedRgba(image);
    std::array<std::uint64_t, 256> histogram{};
    std::mutex merge;
    constexpr int rowsPerPiece = 64;
    const int pieces = FilterThreads::pieces(r.height(), rowsPerPiece);
    // Floating-point sums depend on their order, so each piece keeps its own slot; the integer
    // histogram can be merged in whatever order the threads finish.
    std::vector<double> chroma(static_cast<std::size_t>(pieces), 0.0);  // summed in order below
    if (!FilterThreads::forEach(pieces, [&](int piece) {
        std::array<std::uint64_t, 256> local{};
        double localChroma = 0;
        const int y1 = std::min(r.height(), (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *p = source.constScanLine(r.top() + y) + std::size_t(r.left()) * 4;
            for (int x = 0; x < r.width(); ++x, p += 4) {
                if (p[3] == 0)
                    continue;
                const StraightColor c = unpremultiplied(p);
                local[toByte(clampUnit(luma(c)))] += p[3];
                localChroma += double(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b})) * p[3];
            }
        }
        std::lock_guard lock(merge);
        for (int i = 0; i < 256; ++i)
            histogram[std::size_t(i)] += local[std::size_t(i)];
        chroma[std::size_t(piece)] = localChroma;
    }))
        return {};
    double chromaSum = 0;
    for (double c : chroma)
        chromaSum += c;
    std::uint64_t total = 0;
    for (std::uint64_t n : histogram)
        total += n;
    if (total == 0)
        return {};

    const std::uint64_t clip = total / 200;
    int low = 0, high = 255;
    // Stops at the first bin that would take the count past clip: with clip 10 and bins 4, 5, 8,
    // low ends at 2.
    for (std::uint64_t seen = 0; low < 255 && seen + histogram[std::size_t(low)] <= clip; ++low)
        seen += histogram[std::size_t(low)];
    for (std::uint64_t seen = 0; high > 0 && seen + histogram[std::size_t(high)] <= clip; --high)
        seen += histogram[std::size_t(high)];
    AutoEnhance result;
    // These limits keep white − black at 159/255 or more, so the scale in apply stays within
    // 255/159, about 1.6.
    result.black = std::min(low, 48) / 255.0;
    result.white = std::max(high, 207) / 255.0;
    const double meanChroma = chromaSum / double(total);
    // Mean chroma 0 gives 1.15, 0.1 gives 1.1125, and 0.4 or more gives 1.
    result.saturation = 1 + 0.15 * (1 - std::min(1.0, meanChroma / 0.4));
    return result;
}

QImage AutoEnhance::apply(const QImage &image, const QRect &region) const
{
    const double range = std::max(white - black, 1 / 255.0);
    const double scale = 1 / range, bias = -black * scale;
    ColorMatrix levels;
    levels.rVector = {scale, 0, 0, 0};
    levels.gVector = {0, scale, 0, 0};
    levels.bVector = {0, 0, scale, 0};
    levels.biasVector = {bias, bias, bias, 0};
    // Levels can push components outside 0 to 1, so the clamp comes before saturation mixes them
    // with their luma.
    return applyColorChain(image, region, levels, ColorClamp{}, ColorControls{saturation, 0, 1});
}

} // namespace Filters
