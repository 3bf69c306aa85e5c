#pragma once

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
// When every filter maps each colour channel on its own and keeps alpha (perChannel), opaque
// pixels go through a 256-entry table computed by the same code, so they get the same values as
// the direct path would give them.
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

// Rows [0, height) of `width` pixels: row y read from in(y), written to out(y) (the same memory
// when working in place: each pixel is read before it is written).
template <typename In, typename Out, typename... Ops>
void runColorChain(int width, int height, In in, Out out, const Ops &...ops)
{
    auto run = [&](StraightColor c) {
        ((c = ops(c)), ...);
        return c;
    };
    const bool perChannel = (ops.perChannel() && ...);
    std::array<std::array<std::uint8_t, 256>, 3> table{};
    if (perChannel) {
        for (int v = 0; v < 256; ++v) {
            const float s = v * (1.f / 255.f);
            std::uint8_t px[4];
            storePremultiplied(run(StraightColor{s, s, s, 1.f}), px);
            table[0][std::size_t(v)] = px[0];
            table[1][std::size_t(v)] = px[1];
            table[2][std::size_t(v)] = px[2];
        }
    }
    constexpr int rowsPerPiece = 16;
    FilterThreads::forEach(FilterThreads::pieces(height, rowsPerPiece), [&](int piece) {
        // Private copies of the filters: the byte stores below could alias the callers' objects,
        // which would make the compiler reload (and reconvert) every parameter for every pixel.
        const auto local = std::make_tuple(preparedFilter(ops)...);
        auto runLocal = [&local](StraightColor c) {
            std::apply([&c](const auto &...op) { ((c = op(c)), ...); }, local);
            return c;
        };
        const int y1 = std::min(height, (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *p = in(y);
            std::uint8_t *o = out(y);
            for (int x = 0; x < width; ++x, p += 4, o += 4) {
                if (perChannel && p[3] == 255) {
                    const std::uint8_t px[4] = {table[0][p[0]], table[1][p[1]], table[2][p[2]], 255};
                    std::memcpy(o, px, 4);
                } else {
                    storePremultiplied(runLocal(unpremultiplied(p)), o);
                }
            }
        }
    });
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
    detail::runColorChain(
        r.width(), r.height(), [&](int y) { return source.constScanLine(r.y() + y) + offset; }, outRows, ops...);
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
    detail::runColorChain(r.width(), r.height(), row, row, ops...);
}

} // namespace Filters
