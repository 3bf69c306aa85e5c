#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

// A colour over the checkerboard, so a see-through colour shows as such, filling `shape`
// with smooth edges.
void paintSwatch(QPainter &painter, const QPainterPath &shape, const QColor &color);

// The swatch filling the whole widget.
class Swatch : public QWidget {
public:
    explicit Swatch(const QColor &color = Qt::black, QWidget *parent = nullptr);

    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
