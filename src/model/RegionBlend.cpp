/*
 * Changes bitmap pixels in proportion to coverage bytes: 0 leaves a pixel alone, 255 applies the
 * full change. Both functions check their input, take the destination's bits once and then hand
 * out bands of rows; the bands do not overlap, so they need no lock. A null bitmap or a mask of
 * the wrong size leaves the destination as it was. The destination is never converted, so it must
 * already have four bytes per pixel.
 */
#include "model/RegionBlend.h"

#include "platform/filters/FilterThreads.h"

#include <algorithm>
#include <cstdint>

namespace RegionBlend {
namespace {

// x·y/255 with rounding, exact for 8-bit operands (the same arithmetic as the mask compositor).
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y)
{
    // Adding 128 rounds to nearest and the two shifts stand in for dividing by 255: for 255 and
    // 128, t is 32768 and the result is 128.
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

constexpr int rowsPerPiece = 32;

bool usableMask(const QImage *mask, const QImage &destination)
{
    // The loops index the mask by the destination's rows and columns without further checks, so a
    // mask of another size must be turned away here.
    return mask && mask->format() == QImage::Format_Grayscale8 && mask->size() == destination.size();
}

} // namespace

void copyThroughMask(QImage &destination, const QImage &pieceImage, QPoint at, const QImage *maskImage)
{
    if (destination.isNull() || pieceImage.isNull())
        return;
    // The loops work byte by byte, so the piece needs the same channel order and premultiplied
    // alpha as the destination.
    const QImage piece = pieceImage.format() == QImage::Format_RGBA8888_Premultiplied
        ? pieceImage
        : pieceImage.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // A piece 10 wide at x = -3 keeps columns 0 to 6 of the destination, and reading then starts
    // at its own column 0 - (-3) = 3.
    const QRect area = QRect(at, piece.size()).intersected(destination.rect());
    if (area.isEmpty())
        return;
    QImage converted;
    const QImage *mask = nullptr;
    if (maskImage) {
        converted = maskImage->format() == QImage::Format_Grayscale8 ? *maskImage
                                                                      : maskImage->convertToFormat(QImage::Format_Grayscale8);
        if (!usableMask(&converted, destination))
            return;  // a mask of another size clips everything away
        mask = &converted;
    }
    uchar *bits = destination.bits();  // detaches once, before the rows are shared out
    if (!bits)
        return;
    const qsizetype stride = destination.bytesPerLine();
    Filters::FilterThreads::forEach(Filters::FilterThreads::pieces(area.height(), rowsPerPiece), [&](int n) {
        const int y0 = area.top() + n * rowsPerPiece;
        // bottom() is the last row inside, hence the + 1. The last band is cut short: of 70 rows,
        // band 2 holds 6.
        const int y1 = std::min(area.bottom() + 1, y0 + rowsPerPiece);
        for (int y = y0; y < y1; ++y) {
            uchar *d = bits + y * stride + area.left() * 4;
            const uchar *s = piece.constScanLine(y - at.y()) + (area.left() - at.x()) * 4;
            if (!mask) {
                std::copy(s, s + area.width() * 4, d);
                continue;
            }
            const uchar *m = mask->constScanLine(y) + area.left();
            for (int x = 0; x < area.width(); ++x, d += 4, s += 4) {
                const std::uint32_t coverage = m[x];
                if (coverage == 0)
                    continue;
                if (coverage == 255) {
                    std::copy(s, s + 4, d);
                    continue;
                }
                // Moves each byte by its share of the difference. mul255 is unsigned, so the
                // smaller value is taken from the larger and the direction chosen apart: 200
                // towards 100 at coverage 128 gives 200 - 50 = 150.
                for (int c = 0; c < 4; ++c) {
                    const int dv = d[c], sv = s[c];
                    d[c] = uchar(sv >= dv ? dv + int(mul255(std::uint32_t(sv - dv), coverage))
                                          : dv - int(mul255(std::uint32_t(dv - sv), coverage)));
                }
            }
        }
    });
}

void fillThroughMasks(QImage &destination, const QColor &color, const QImage *mask, const QImage *second)
{
    if (destination.isNull())
        return;
    if ((mask && !usableMask(mask, destination)) || (second && !usableMask(second, destination)))
        return;
    const QColor rgb = color.toRgb();
    // With alpha 0 the premultiplied colour is four zeros, which would change nothing if laid
    // over, so this case takes a branch of its own.
    const bool erase = rgb.alpha() == 0;
    const QRgb premultiplied = qPremultiply(rgb.rgba());
    const std::uint32_t source[4] = {std::uint32_t(qRed(premultiplied)), std::uint32_t(qGreen(premultiplied)),
                                     std::uint32_t(qBlue(premultiplied)), std::uint32_t(qAlpha(premultiplied))};
    uchar *bits = destination.bits();
    if (!bits)
        return;
    const qsizetype stride = destination.bytesPerLine();
    const int width = destination.width();
    Filters::FilterThreads::forEach(Filters::FilterThreads::pieces(destination.height(), rowsPerPiece), [&](int n) {
        const int y0 = n * rowsPerPiece;
        const int y1 = std::min(destination.height(), y0 + rowsPerPiece);
        for (int y = y0; y < y1; ++y) {
            uchar *d = bits + y * stride;
            const uchar *m = mask ? mask->constScanLine(y) : nullptr;
            const uchar *m2 = second ? second->constScanLine(y) : nullptr;
            for (int x = 0; x < width; ++x, d += 4) {
                // A missing mask counts as full coverage; two masks multiply, so 128 and 128 give
                // 64.
                std::uint32_t coverage = m ? m[x] : 255;
                if (m2)
                    coverage = mul255(coverage, m2[x]);
                if (coverage == 0)
                    continue;
                if (erase) {
                    // Destination-out with opaque black: the pixel loses the coverage.
                    const std::uint32_t keep = 255 - coverage;
                    // Colour and alpha shrink together, which keeps the pixel validly
                    // premultiplied.
                    for (int c = 0; c < 4; ++c)
                        d[c] = uchar(mul255(d[c], keep));
                    continue;
                }
                const std::uint32_t sa = mul255(source[3], coverage);
                const std::uint32_t keep = 255 - sa;
                for (int c = 0; c < 4; ++c) {
                    // Source-over on premultiplied values: opaque red at coverage 128 over opaque
                    // blue has sa 128 and keep 127, giving red 128, blue 127 and alpha 255.
                    const std::uint32_t v = mul255(source[c], coverage) + mul255(d[c], keep);
                    d[c] = uchar(v > 255 ? 255 : v);
                }
            }
        }
    });
}

} // namespace RegionBlend
