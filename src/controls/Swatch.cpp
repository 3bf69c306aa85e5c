/*
 * Fills a shape with a colour and lays the checkerboard down first when the colour is not fully
 * opaque. The widget uses the same function with its own rectangle as the shape, and asks for a
 * repaint only when the colour really changes.
 */
#include "controls/Swatch.h"

#include "panels/smallviews/Checkerboard.h"

#include <QPaintDevice>
#include <QPainter>

void paintSwatch(QPainter &painter, const QPainterPath &shape, const QColor &color)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (color.alpha() < 255)
        painter.fillPath(shape, checkerboardBrush(shape.boundingRect().topLeft(), ratio));
    painter.fillPath(shape, color);
    painter.restore();
}

Swatch::Swatch(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) {}

void Swatch::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void Swatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath shape;
    shape.addRect(rect());
    paintSwatch(painter, shape, m_color);
}
