#pragma once

#include "platform/filters/ColorLanes.h"
#include "platform/filters/FilterThreads.h"
#include "platform/filters/LargeBuffer.h"
#include "platform/filters/StraightColor.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace Filters {

// Runs colour filters over the region in one pass: every pixel is unpremultiplied, handed through
// `ops` in order (each a callable StraightColor → StraightColor with a perChannel() test), clamped
// and premultiplied again. The result has the region's size; null when the region misses the
// picture.
//
// When every filter maps each colour channel on its own and keeps alpha (perChannel) and one of
// them has no lane code, opaque pixels go through a 256-entry table per channel computed by the
// same code, so they get the same values as the direct path would give them. Filters may offer lane code (an overload taking
// ColorLanes) that must compute exactly what their scalar code does.
namespace detail {

// A filter may offer prepared(): the same mapping with its parameters already in single
// precision, so the pixel loop does not convert them again for every pixel.
template <typename Op>
auto preparedFilter(const Op &op)
{
    if constexpr (requires { op.prepared(); })
        return op.prepared();
    else
        return op;
}

// Whether this machine runs the chain's AVX2 copy (decided once).
inline bool useAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

// Rows [0, height) of `width` pixels: row y read from in(y), written to out(y) (the same memory
// when working in place: each group of pixels is read before it is written). Pixels go eight at
// a time through the filters' lane code; a row's last few pixels go through a padded group, so
// every pixel takes the same arithmetic wherever it lies and however rows are split. The AVX2
// copy of the loop computes the same lanes with wider instructions: the same bytes.
// False when the pieces could not all run (then `out` is incomplete).
template <typename In, typename Out, typename... Ops>
bool runColorChain(int width, int height, In in, Out out, const Ops &...ops)
{
    const auto prepared = std::make_tuple(preparedFilter(ops)...);
    // The table pays where some filter has no lane code (a power, a floor per pixel); lanes
    // throughout are faster than the lookups.
    constexpr bool allLanes = (hasLaneCode<decltype(preparedFilter(ops))> && ...);
    const bool perChannel = !allLanes && (ops.perChannel() && ...);
    std::array<std::array<std::uint8_t, 256>, 3> table{};
    if (perChannel) {
        for (int v = 0; v < 256; ++v) {
            const float s = v * (1.f / 255.f);
            StraightColor c{s, s, s, 1.f};
            std::apply([&c](const auto &...op) { ((c = op(c)), ...); }, prepared);
            std::uint8_t px[4];
            storePremultiplied(c, px);
            table[0][std::size_t(v)] = px[0];
            table[1][std::size_t(v)] = px[1];
            table[2][std::size_t(v)] = px[2];
        }
    }
    constexpr int rowsPerPiece = 16;
    constexpr int groupBytes = laneCount * 4;
    auto rows = [&](int piece) __attribute__((always_inline)) {
        // Private copies of the filters and the table: the byte stores below could alias the
        // callers' objects, which would make the compiler reload every parameter for every pixel.
        const auto local = prepared;
        const auto lut = table;
        auto group = [&local, &lut, lanewise = perChannel](const std::uint8_t *p, std::uint8_t *o) __attribute__((always_inline)) {
            if (lanewise) {
                std::uint64_t words[laneCount / 2];
                std::memcpy(words, p, sizeof words);
                std::uint64_t all = ~std::uint64_t(0);
                for (std::uint64_t w : words)
                    all &= w;
                constexpr std::uint64_t alphas = 0xff000000ff000000u;
                if ((all & alphas) == alphas) {
                    // Opaque pixels only: the table holds what the arithmetic below would give.
                    std::uint8_t px[groupBytes];
                    for (int i = 0; i < groupBytes; i += 4) {
                        px[i] = lut[0][p[i]];
                        px[i + 1] = lut[1][p[i + 1]];
                        px[i + 2] = lut[2][p[i + 2]];
                        px[i + 3] = 255;
                    }
                    std::memcpy(o, px, sizeof px);
                    return;
                }
            }
            ColorLanes c = unpremultipliedLanes(p);
            std::apply([&c](const auto &...op) { ((c = applyToLanes(op, c)), ...); }, local);
            storePremultipliedLanes(c, o);
        };
        const int y1 = std::min(height, (piece + 1) * rowsPerPiece);
        const int whole = width / laneCount * laneCount;
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *p = in(y);
            std::uint8_t *o = out(y);
            for (int x = 0; x < whole; x += laneCount)
                group(p + std::size_t(x) * 4, o + std::size_t(x) * 4);
            if (whole < width) {
                const std::size_t bytes = std::size_t(width - whole) * 4;
                std::uint8_t padded[groupBytes] = {};
                std::memcpy(padded, p + std::size_t(whole) * 4, bytes);
                group(padded, padded);
                std::memcpy(o + std::size_t(whole) * 4, padded, bytes);
            }
        }
    };
    // flatten: the filters' code is inlined into the loop, so their parameters stay in registers.
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx2())
        return FilterThreads::forEach(FilterThreads::pieces(height, rowsPerPiece),
                                      [&](int piece) __attribute__((target("avx2"), flatten)) { rows(piece); });
#endif
    return FilterThreads::forEach(FilterThreads::pieces(height, rowsPerPiece),
                                  [&](int piece) __attribute__((flatten)) { rows(piece); });
}

} // namespace detail

template <typename... Ops>
QImage applyColorChain(const QImage &image, const QRect &region, const Ops &...ops)
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return {};
    const QImage source = premultipliedRgba(image);
    QImage out = LargeBuffer::image(r.width(), r.height());
    if (out.isNull())
        return {};
    const WritableRows outRows(out);
    const std::size_t offset = std::size_t(r.x()) * 4;
    if (!detail::runColorChain(
            r.width(), r.height(), [&](int y) { return source.constScanLine(r.y() + y) + offset; }, outRows, ops...))
        return {};
    return out;
}

// The same filters applied to the region of `image` itself (converted to the kernels' format
// first when it is in another one). The rest of the picture is left as it is.
template <typename... Ops>
void applyColorChainInPlace(QImage &image, const QRect &region, const Ops &...ops)
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return;
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    const WritableRows rows(image);
    const std::size_t offset = std::size_t(r.x()) * 4;
    auto row = [&](int y) { return rows(r.y() + y) + offset; };
    // The rows allocate nothing, so the pieces cannot fail part-way.
    detail::runColorChain(r.width(), r.height(), row, row, ops...);
}

} // namespace Filters
