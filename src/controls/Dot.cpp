/*
 * Paints a saved or recent colour as a round button and limits its clicks to the circle.
 */
#include "controls/Dot.h"

#include "controls/Swatch.h"
#include "panels/palette/LabelColors.h"

#include <QPainter>

#include <cmath>

Dot::Dot(const QColor &color, QWidget *parent) : QAbstractButton(parent), m_color(color)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(20, 20);
}

bool Dot::hitButton(const QPoint &pos) const
{
    // Measures from the pixel's middle: (0, 10) is 9.5 from the centre and hits, (2, 2) is 10.6
    // away and misses.
    return std::hypot(pos.x() + 0.5 - 10, pos.y() + 0.5 - 10) <= 10;
}

void Dot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 20, 20));
    paintSwatch(painter, circle, m_color);
    QColor outline = primaryLabel(palette());
    outline.setAlphaF(0.25f);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen, so the outline isn't cut off.
    painter.drawEllipse(QRectF(0.5, 0.5, 19, 19));
}
