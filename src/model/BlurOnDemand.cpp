/*
 * Blurs a region bit by bit: canvas() hands out an unfilled picture, fill() finds the tiles the
 * wanted rectangle touches and has make() blur those that m_done does not mark yet. The marks
 * belong to this object and not to the target, so every fill() must get the same target, or tiles
 * made earlier stay missing from the new one. Where tiling cannot give the same pixels, m_done has
 * one entry for the whole region.
 */
#include "model/BlurOnDemand.h"

#include "platform/filters/LargeBuffer.h"
#include "platform/filters/StraightColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The counts round up, so a width of 130 gives (130 + 63) / 64 = 3 columns. They read m_region and
// m_byTiles, which must stay declared before them.
BlurOnDemand::BlurOnDemand(const QImage &picture, const QRect &region, double sigma)
    : m_source(Filters::premultipliedRgba(picture)),
      m_region(region.intersected(picture.rect())),
      m_blur{sigma},
      m_byTiles(std::isfinite(sigma) && std::min(sigma, 2000.0) < Filters::GaussianBlur::recursiveFrom),
      m_columns(m_byTiles ? (m_region.width() + tile - 1) / tile : 1),
      m_rows(m_byTiles ? (m_region.height() + tile - 1) / tile : 1),
      m_done(std::size_t(m_columns) * std::size_t(m_rows), 0)
{
}

QImage BlurOnDemand::canvas() const
{
    return Filters::LargeBuffer::image(m_region.width(), m_region.height());
}

void BlurOnDemand::fill(QImage &target, const QRect &rect)
{
    const QRect wanted = rect.intersected(QRect(QPoint(0, 0), m_region.size()));
    if (m_source.isNull() || wanted.isEmpty() || target.size() != m_region.size()
        || target.format() != QImage::Format_RGBA8888_Premultiplied)
        return;
    if (!m_byTiles) {
        // Made whole, as a whole blur makes it, in place of the unmade canvas.
        if (!done(0, 0)) {
            QImage made = m_blur.apply(m_source, m_region);
            if (made.size() != m_region.size())
                made = Filters::croppedRegion(m_source, m_region);
            if (made.size() == m_region.size())
                target = made;
        }
        done(0, 0) = 1;
        return;
    }
    // right() is the last pixel inside, so a rectangle over pixels 60 to 69 touches tiles 0 and 1.
    const int c0 = wanted.left() / tile, c1 = wanted.right() / tile;
    const int r0 = wanted.top() / tile, r1 = wanted.bottom() / tile;
    // Runs of tiles not made yet, row by row of tiles; one run spanning all rows when none is made.
    bool none = true;
    for (int r = r0; r <= r1 && none; ++r)
        for (int c = c0; c <= c1 && none; ++c)
            none = !done(c, r);
    const auto tiles = [&](int left, int top, int right, int bottom) {
        const QRect area = QRect(QPoint(left * tile, top * tile), QPoint((right + 1) * tile - 1, (bottom + 1) * tile - 1))
                               .intersected(QRect(QPoint(0, 0), m_region.size()));
        make(target, area);
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                done(c, r) = 1;
    };
    if (none) {
        tiles(c0, r0, c1, r1);
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1;) {
            if (done(c, r)) {
                ++c;
                continue;
            }
            // Unmade neighbours join into one blur call: with only column 2 of 0 to 4 done, the
            // runs are 0 to 1 and 3 to 4.
            int end = c;
            while (end + 1 <= c1 && !done(end + 1, r))
                ++end;
            tiles(c, r, end, r);
            c = end + 1;
        }
    }
}

void BlurOnDemand::make(QImage &target, const QRect &rect)
{
    const QRect inPicture = rect.translated(m_region.topLeft());
    QImage made = m_blur.apply(m_source, inPicture);
    if (made.size() != rect.size())
        made = Filters::croppedRegion(m_source, inPicture);
    if (made.size() != rect.size())
        return;
    uchar *const base = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Rows of `made` start at 0, while `rect` gives their place in the region.
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(base + stride * (rect.top() + y) + qsizetype(rect.left()) * 4, made.constScanLine(y),
                    std::size_t(rect.width()) * 4);
}
