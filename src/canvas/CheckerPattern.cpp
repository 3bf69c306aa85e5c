#include "canvas/CheckerPattern.h"

#include "canvas/PerDeviceRatio.h"
#include "platform/Rounding.h"

#include <QImage>
#include <QPainter>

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
    return perDeviceRatio<QBrush, make>(devicePixelRatio);
}

} // namespace CheckerPattern
