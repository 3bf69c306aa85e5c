#pragma once

#include <QBrush>
#include <QRectF>
#include <QWidget>

class QPainter;

// The transparency pattern of the panels: white with grey (0.85) squares of 5 points, the
// top-left one grey, cut at the bounds.
void paintCheckerboard(QPainter &painter, const QRectF &rect);

// The same pattern as a brush for any shape, its top-left square at `origin` (logical points),
// drawn crisply at `devicePixelRatio`: filling a path with it keeps the path's edge smooth,
// where a clip would cut it hard.
QBrush checkerboardBrush(QPointF origin, double devicePixelRatio);

// The pattern filling the whole widget.
class Checkerboard : public QWidget {
public:
    explicit Checkerboard(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
