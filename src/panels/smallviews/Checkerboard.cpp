/*
 * Produces a two-tone check, either painted straight onto a rectangle, as the widget does, or as a
 * repeating tile in a brush.
 */
#include "panels/smallviews/Checkerboard.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double cell = 5;
const QColor grey = QColor::fromRgbF(0.85f, 0.85f, 0.85f);

} // namespace

void paintCheckerboard(QPainter &painter, const QRectF &rect)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(rect, Qt::white);
    const int rows = int(std::ceil(rect.height() / cell));
    const int columns = int(std::ceil(rect.width() / cell));
    for (int r = 0; r < rows; ++r) {
        // Odd rows start one cell in, which staggers the grey squares; the white ones are the
        // background already laid down.
        for (int c = r % 2; c < columns; c += 2) {
            const QRectF square(rect.left() + c * cell, rect.top() + r * cell, cell, cell);
            painter.fillRect(square.intersected(rect), grey);
        }
    }
}

QBrush checkerboardBrush(QPointF origin, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Two cells square, in device pixels.
    const int side = std::max(2, int(std::lround(2 * cell * ratio)));
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    {
        QPainter painter(&tile);
        // At a ratio of 1.25 the side is 12.5 rounded to 13, so the grey squares measure 6 and 7
        // pixels and still meet at the corner.
        const int half = side / 2;
        painter.fillRect(QRect(0, 0, half, half), grey);
        painter.fillRect(QRect(half, half, side - half, side - half), grey);
    }
    QBrush brush(tile);
    // Brings the tile back to exactly 10 points whatever the rounding did: 13 pixels times 10/13.
    // The scale applies before the translation, so the origin itself is not scaled.
    const double scale = 2 * cell / side;
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()).scale(scale, scale));
    return brush;
}

void Checkerboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCheckerboard(painter, rect());
}
