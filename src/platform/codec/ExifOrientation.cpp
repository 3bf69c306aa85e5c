#include "platform/codec/ExifOrientation.h"

#include "platform/codec/DecoderSupport.h"

#include <cstdint>

QImage uprightImage(const QImage &stored, int orientation)
{
    if (stored.isNull() || orientation <= 1 || orientation > 8 || stored.depth() != 32)
        return stored;
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    default: break;
    }
    // 5 to 8 swap the axes. Stored pixel (x, y) of a W × H picture lands at:
    //   5 (transpose)  (y, x)              6 (turn right)  (H-1-y, x)
    //   7 (transverse) (H-1-y, W-1-x)      8 (turn left)   (y, W-1-x)
    const int w = stored.width(), h = stored.height();
    // Every pixel is written below; in the decoder helper the turned picture lies in the answer.
    QImage out = Decoding::allocateForDecoding(h, w, stored.format());
    if (out.isNull())
        return {};
    const bool flipX = orientation == 6 || orientation == 7;
    const bool flipY = orientation == 7 || orientation == 8;
    const qsizetype outStride = out.bytesPerLine() / 4;
    auto *dst = reinterpret_cast<std::uint32_t *>(out.bits());
    constexpr int block = 64;  // tiles keep both sides of the transpose in cache
    for (int by = 0; by < h; by += block) {
        for (int bx = 0; bx < w; bx += block) {
            const int yEnd = std::min(h, by + block), xEnd = std::min(w, bx + block);
            for (int y = by; y < yEnd; ++y) {
                const auto *src = reinterpret_cast<const std::uint32_t *>(stored.constScanLine(y));
                const int ox = flipX ? h - 1 - y : y;
                for (int x = bx; x < xEnd; ++x) {
                    const int oy = flipY ? w - 1 - x : x;
                    dst[oy * outStride + ox] = src[x];
                }
            }
        }
    }
    return out;
}
