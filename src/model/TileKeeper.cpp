/*
 * Saves pixels just before they are overwritten, so that the earlier picture can be put together
 * again. A tile is copied once and then left alone, since a second copy would already contain the
 * drag's own writes. Once a whole bitmap is held, it answers every later request and the tiles are
 * no longer used.
 */
#include "model/TileKeeper.h"

#include <algorithm>
#include <cstring>

// Rounded up, so a width of 130 gives 3 columns, the last only 2 pixels wide.
TileKeeper::TileKeeper(QSize size)
    : m_size(size), m_columns((size.width() + tile - 1) / tile),
      m_tiles(std::size_t(std::max(0, m_columns * ((size.height() + tile - 1) / tile))))
{
}

void TileKeeper::keep(const QImage &pixels, const QRect &area)
{
    if (!m_whole.isNull())
        return;
    if (pixels.size() != m_size || pixels.depth() != 32) {
        keepAll(pixels);
        return;
    }
    const QRect inside = area & QRect(QPoint(0, 0), m_size);
    if (inside.isEmpty())
        return;
    // QRect's right() and bottom() are the last pixel inside, hence the inclusive ends.
    for (int ty = inside.top() / tile; ty <= inside.bottom() / tile; ++ty)
        for (int tx = inside.left() / tile; tx <= inside.right() / tile; ++tx) {
            QImage &kept = m_tiles[std::size_t(ty * m_columns + tx)];
            if (!kept.isNull())
                continue;
            kept = pixels.copy(QRect(tx * tile, ty * tile, tile, tile) & QRect(QPoint(0, 0), m_size));
            m_keptBytes += kept.sizeInBytes();
        }
}

void TileKeeper::keepAll(const QImage &pixels)
{
    if (!m_whole.isNull())
        return;
    // Tiles written before are in their before-state only here: put them back into the copy.
    m_whole = before(pixels);
    // Cleared only now, because before() above still reads the tiles.
    m_tiles.clear();
    m_keptBytes = 0;
}

QImage TileKeeper::before(const QImage &now) const
{
    if (!m_whole.isNull())
        return m_whole;
    if (m_keptBytes == 0 || now.size() != m_size || now.depth() != 32)
        return now;
    QImage out = now.copy();
    const int rows = int(m_tiles.size()) / std::max(1, m_columns);
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < m_columns; ++tx) {
            const QImage &kept = m_tiles[std::size_t(ty * m_columns + tx)];
            if (kept.isNull())
                continue;
            const std::size_t bytes = std::size_t(kept.width()) * 4;
            for (int y = 0; y < kept.height(); ++y)
                std::memcpy(out.scanLine(ty * tile + y) + qsizetype(tx) * tile * 4, kept.constScanLine(y), bytes);
        }
    return out;
}
