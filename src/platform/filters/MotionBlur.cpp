/*
 * Averages premultiplied pixels along parallel digital lines, walked along whichever picture axis
 * is closer to the direction. Angle and radius first become a slope, a whole number of steps and a
 * fractional tail; the lines crossing the region are then cut into bands that run in parallel.
 * Each band keeps one running sum per line and slides them step by step, writing only pixels
 * inside the region. Samples come from the whole picture, clamped at its borders.
 */
#include "platform/filters/MotionBlur.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/LargeBuffer.h"
#include "platform/filters/StraightColor.h"

#include <array>
#include <cmath>
#include <vector>

namespace Filters {

QImage MotionBlur::apply(const QImage &image, const QRect &region) const
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return {};
    if (!std::isfinite(radius) || !std::isfinite(angle) || radius <= 0)
        return croppedRegion(image, r);
    const QImage source = premultipliedRgba(image);
    QImage out = LargeBuffer::image(r.width(), r.height());
    if (out.isNull())
        return {};

    // Image rows run downwards, so the canvas angle's y component changes sign. The line is
    // walked one step at a time along its major axis; each step moves it `slope` pixels across.
    const double dx = std::cos(angle), dy = -std::sin(angle);
    // Stepping along the longer component keeps the slope within -1 to 1, so neighbouring steps
    // shift a line by at most one pixel.
    const bool vertical = std::fabs(dy) > std::fabs(dx);
    const double major = vertical ? std::fabs(dy) : std::fabs(dx);
    const double slope = vertical ? dx / dy : dy / dx;
    // At angle 0 a radius of 2.5 gives half 2 and tail 0.5, so the weights add up to 5 + 1 = 6.
    // The 1e5 limit keeps a channel's sum to about 51 million, which fits an int.
    const double reach = std::min(radius, 1e5) * major;  // in steps, each side
    const int half = int(std::floor(reach));
    const float tail = float(reach - half);  // weight of the partly covered step at each end
    const float invCount = 1.f / (2.f * half + 1.f + 2.f * tail);

    const std::uint8_t *base = source.constBits();
    const qsizetype bpl = source.bytesPerLine();
    // With these strides one set of loops serves both cases: a step is a row when vertical, a
    // pixel otherwise.
    const qsizetype stepStride = vertical ? bpl : 4, posStride = vertical ? 4 : bpl;
    const int stepLength = vertical ? source.height() : source.width();
    const int posLength = vertical ? source.width() : source.height();
    const int s0 = vertical ? r.top() : r.left(), s1 = vertical ? r.bottom() + 1 : r.right() + 1;
    const int p0 = vertical ? r.left() : r.top(), p1 = vertical ? r.right() + 1 : r.bottom() + 1;
    std::uint8_t *outBase = out.bits();
    const qsizetype outBpl = out.bytesPerLine();
    const qsizetype outStep = vertical ? outBpl : 4, outPos = vertical ? 4 : outBpl;

    // Shear of step s, in absolute picture coordinates so a region gives the same pixels as the
    // whole picture would.
    auto shear = [slope](qint64 s) { return qint64(std::floor(double(s) * slope + 0.5)); };
    // Line l holds the pixels (position l + shear(s), step s).
    const qint64 lineFirst = p0 - std::max(shear(s0), shear(s1 - 1));
    // The shear is monotonic in s, so its extremes lie at the region's first and last steps, and
    // these bounds take in every line touching it.
    const qint64 lineLast = p1 - 1 - std::min(shear(s0), shear(s1 - 1));
    constexpr int band = 64;
    const int bands = int((lineLast - lineFirst) / band + 1);

    if (!FilterThreads::forEach(bands, [&](int piece) {
        const qint64 l0 = lineFirst + qint64(piece) * band;
        const int lines = int(std::min<qint64>(band, lineLast + 1 - l0));
        // Steps at which some line of the band crosses the region.
        int sa = s1, sb = s0 - 1;
        for (int s = s0; s < s1; ++s) {
            const qint64 sh = shear(s);
            if (l0 + sh <= p1 - 1 && l0 + lines - 1 + sh >= p0) {
                sa = std::min(sa, s);
                sb = std::max(sb, s);
            }
        }
        if (sa > sb)
            return;
        // One step more than the window on both sides, since the tails and the slide read there.
        const int first = sa - half - 1, last = sb + half + 1;
        std::vector<qint64> shears(static_cast<std::size_t>(last - first + 1));
        for (int s = first; s <= last; ++s)
            shears[std::size_t(s - first)] = shear(s);
        auto sample = [&](int line, int s) {
            // The shear is looked up for the unclamped step, so a line keeps its slope past the
            // border before its position is clamped.
            const qint64 p = std::clamp<qint64>(l0 + line + shears[std::size_t(s - first)], 0, posLength - 1);
            const int sc = std::clamp(s, 0, stepLength - 1);
            return base + sc * stepStride + p * posStride;
        };

        std::vector<std::array<int, 4>> sums(static_cast<std::size_t>(lines), {0, 0, 0, 0});
        for (int k = -half; k <= half; ++k)
            for (int i = 0; i < lines; ++i) {
                const std::uint8_t *q = sample(i, sa + k);
                for (int c = 0; c < 4; ++c)
                    sums[std::size_t(i)][std::size_t(c)] += q[c];
            }
        for (int s = sa; s <= sb; ++s) {
            const qint64 sh = shears[std::size_t(s - first)];
            for (int i = 0; i < lines; ++i) {
                auto &sum = sums[std::size_t(i)];
                const qint64 p = l0 + i + sh;
                // A line outside the region at this step still slides its sum below, or the sum
                // would be wrong once the line enters.
                if (p >= p0 && p < p1) {
                    float v[4] = {float(sum[0]), float(sum[1]), float(sum[2]), float(sum[3])};
                    if (tail > 0) {
                        const std::uint8_t *a = sample(i, s - half - 1), *b = sample(i, s + half + 1);
                        for (int c = 0; c < 4; ++c)
                            v[c] += tail * float(a[c] + b[c]);
                    }
                    // Each output pixel lies on exactly one line, so two bands never write the
                    // same pixel.
                    std::uint8_t *o = outBase + (s - s0) * outStep + (p - p0) * outPos;
                    const std::uint8_t alpha = static_cast<std::uint8_t>(std::min(255.f, v[3] * invCount + 0.5f));
                    for (int c = 0; c < 3; ++c)
                        o[c] = std::min(alpha, static_cast<std::uint8_t>(std::min(255.f, v[c] * invCount + 0.5f)));
                    o[3] = alpha;
                }
                // With half 2, the sum at step 10 covers 8 to 12; adding 13 and dropping 8 readies
                // it for step 11.
                const std::uint8_t *in = sample(i, s + half + 1), *gone = sample(i, s - half);
                for (int c = 0; c < 4; ++c)
                    sum[std::size_t(c)] += int(in[c]) - int(gone[c]);
            }
        }
    }))
        return {};
    return out;
}

} // namespace Filters
