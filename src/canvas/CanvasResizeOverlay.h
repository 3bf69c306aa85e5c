#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

// The box and size shown above the scroll view while the canvas is resized by its handles.
// Pointer events pass through it to the views underneath.
class CanvasResizeOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CanvasResizeOverlay(QWidget *parent = nullptr);

    // The new picture's rect in the overlay's own (y-down widget) coordinates.
    QRectF box;
    // The size text.
    QString label;

protected:
    void paintEvent(QPaintEvent *event) override;
};
