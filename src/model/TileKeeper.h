#pragma once

#include <QImage>
#include <QRect>

#include <vector>

// The before-state of one layer's pixels while a drag writes them bit by bit: each 64 × 64 tile
// is copied the first time a write reaches it, so a press costs what its dab touches instead of
// a copy of the whole layer. A write that cannot say where it lands keeps the whole bitmap (a
// shared copy, which the write then detaches, as any snapshot would, with the tiles kept so far
// put back into it).
class TileKeeper {
public:
    static constexpr int tile = 64;

    explicit TileKeeper(QSize size);

    // Before `pixels` (memory rows, y down) change inside `area`.
    void keep(const QImage &pixels, const QRect &area);
    void keepAll(const QImage &pixels);

    // The bitmap as it was before the first write: `now` with the kept tiles put back, `now`
    // itself when nothing was written.
    QImage before(const QImage &now) const;

    // Bytes held by kept tiles (not by a whole bitmap, which it shares).
    qint64 keptBytes() const { return m_keptBytes; }

private:
    QSize m_size;
    int m_columns;
    std::vector<QImage> m_tiles;  // row by row; null where nothing was written yet
    QImage m_whole;
    qint64 m_keptBytes = 0;
};
