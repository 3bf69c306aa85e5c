#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// The picker's hue and opacity sliders: a capsule track drawn by its maker, an 8-point knob
// at (width − 8) × value, and value = x / width on a press or drag, held to 0…1. It takes no
// focus.
class ColorSlider : public QWidget {
    Q_OBJECT

public:
    enum class Track { hue, opacity };

    ColorSlider(Track track, int width, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    // The opacity track fades this colour in from the left.
    void setTrackColor(const QColor &color);

    std::function<void(double)> onDrag;

    // The capsule the track fills, in the widget.
    QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void drag(double x);

    Track m_track;
    double m_value = 0;
    QColor m_trackColor = Qt::black;
};
