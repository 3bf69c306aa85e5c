#pragma once

#include <QWidget>

#include <functional>

// The picker's square of saturation (across) and brightness (up) for one hue: the pure hue,
// white fading out to the right, black fading in downwards, with a ring marking the current
// colour. A press or drag reports where it is, in the field's own terms, at once.
class SaturationField : public QWidget {
    Q_OBJECT

public:
    explicit SaturationField(QSize size, QWidget *parent = nullptr);

    void showColor(double hue, double saturation, double brightness);
    double hue() const { return m_hue; }
    // The marker's centre for the shown saturation and brightness.
    QPointF markerCentre() const;

    // Saturation and brightness under a point of the field, each held to 0…1.
    std::function<void(double saturation, double brightness)> onPick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void pick(QPointF point);

    double m_hue = 0;
    double m_saturation = 0;
    double m_brightness = 0;
};
