#pragma once

#include "platform/filters/FilterThreads.h"
#include "platform/filters/LargeBuffer.h"
#include "platform/filters/StraightColor.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <cstring>

namespace Filters {

// Runs colour filters over the region in one pass: every pixel is unpremultiplied, handed through
// `ops` in order (each a callable StraightColor → StraightColor with a perChannel() test), clamped
// and premultiplied again. The result has the region's size; null when the region misses the
// picture.
//
// When every filter maps each colour channel on its own and keeps alpha (perChannel), opaque
// pixels go through a 256-entry table computed by the same code, so they get the same values as
// the direct path would give them.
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
            table[0][v] = px[0];
            table[1][v] = px[1];
            table[2][v] = px[2];
        }
    }

    constexpr int rowsPerPiece = 16;
    const int width = r.width();
    const WritableRows outRows(out);
    FilterThreads::forEach(FilterThreads::pieces(r.height(), rowsPerPiece), [&](int piece) {
        const int y0 = piece * rowsPerPiece;
        const int y1 = std::min(r.height(), y0 + rowsPerPiece);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t *in = source.constScanLine(r.y() + y) + std::size_t(r.x()) * 4;
            std::uint8_t *o = outRows(y);
            for (int x = 0; x < width; ++x, in += 4, o += 4) {
                if (perChannel && in[3] == 255) {
                    // One word per pixel: the bytes sit in memory order r, g, b, a.
                    std::uint32_t word;
                    std::memcpy(&word, in, 4);
                    const std::uint8_t r = table[0][in[0]], g = table[1][in[1]], b = table[2][in[2]];
                    const std::uint8_t px[4] = {r, g, b, 255};
                    std::memcpy(&word, px, 4);
                    std::memcpy(o, &word, 4);
                } else {
                    storePremultiplied(run(unpremultiplied(in)), o);
                }
            }
        }
    });
    return out;
}

} // namespace Filters
