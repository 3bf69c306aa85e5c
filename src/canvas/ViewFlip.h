#pragma once

#include <QPointF>
#include <QRectF>

// The canvas view is y-up, its widget y-down: the one conversion between the two, for a widget
// `height` pixels tall (the frame height rounded up, so whole view coordinates fall on pixel
// edges). Widget (x, y) is view (x, height − y).
class ViewFlip {
public:
    explicit ViewFlip(double height) : m_height(height) {}

    double height() const { return m_height; }

    QPointF toWidget(QPointF view) const { return {view.x(), m_height - view.y()}; }
    QPointF toView(QPointF widget) const { return {widget.x(), m_height - widget.y()}; }
    QRectF toWidget(const QRectF &view) const
    {
        return {view.x(), m_height - view.y() - view.height(), view.width(), view.height()};
    }
    QRectF toView(const QRectF &widget) const
    {
        return {widget.x(), m_height - widget.y() - widget.height(), widget.width(), widget.height()};
    }

private:
    double m_height;
};
