#include "canvas/CheckerPattern.h"

#include "platform/Rounding.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <mutex>

namespace CheckerPattern {

namespace {

QBrush make(double ratio)
{
    const int side = std::max(1, Rounding::roundToInt(16 * ratio, 16));
    QImage tile(side, side, QImage::Format_RGB32);
    tile.fill(Qt::white);
    const QColor grey = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
    const int half = side / 2;
    QPainter painter(&tile);
    // Row 0 of the image is the tile's top: the y-up square (0, 0, 8, 8) is the lower left one.
    painter.fillRect(QRect(0, side - half, half, half), grey);
    painter.fillRect(QRect(side - half, 0, half, half), grey);
    painter.end();
    tile.setDevicePixelRatio(double(side) / 16);
    return QBrush(tile);
}

} // namespace

QBrush brush(double devicePixelRatio)
{
    static std::mutex mutex;
    static QHash<int, QBrush> brushes;
    const int key = Rounding::roundToInt(devicePixelRatio * 100, 100);
    const std::lock_guard lock(mutex);
    auto found = brushes.constFind(key);
    if (found == brushes.constEnd())
        found = brushes.insert(key, make(key / 100.0));
    return *found;
}

} // namespace CheckerPattern
