#include "panels/smallviews/Checkerboard.h"

#include <QPainter>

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
        for (int c = r % 2; c < columns; c += 2) {
            const QRectF square(rect.left() + c * cell, rect.top() + r * cell, cell, cell);
            painter.fillRect(square.intersected(rect), grey);
        }
    }
}

void Checkerboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCheckerboard(painter, rect());
}
