/*
 * Paints a hue or opacity track with a knob and turns mouse positions into values from 0 to 1. The
 * mouse doesn't move the knob itself: drag() reports the value through onDrag, and the knob
 * follows when the owner calls setValue().
 */
#include "controls/ColorSlider.h"

#include "controls/HsvColor.h"
#include "panels/palette/LabelColors.h"
#include "panels/smallviews/Checkerboard.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int trackHeight = 14;
constexpr int knobOverhang = 2;  // the knob is 4 taller than the track
constexpr double knobWidth = 8;

} // namespace

ColorSlider::ColorSlider(Track track, int width, QWidget *parent) : QWidget(parent), m_track(track)
{
    // 14 + 2 × 2 = 18 high, so the knob can stand out by 2 above and below the track.
    setFixedSize(width, trackHeight + 2 * knobOverhang);
    setFocusPolicy(Qt::NoFocus);
}

void ColorSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void ColorSlider::setTrackColor(const QColor &color)
{
    if (color == m_trackColor)
        return;
    m_trackColor = color;
    update();
}

QRectF ColorSlider::trackRect() const
{
    return QRectF(0, knobOverhang, width(), trackHeight);
}

void ColorSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF track = trackRect();
    QPainterPath capsule;
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    QLinearGradient gradient(track.topLeft(), track.topRight());
    if (m_track == Track::hue) {
        // Seven stops a sixth apart, red to red: the last has hue 1, which HsvColor turns round to
        // 0.
        for (int i = 0; i <= 6; ++i)
            gradient.setColorAt(i / 6.0, HsvColor{i / 6.0, 1, 1, 1}.color());
    } else {
        painter.fillPath(capsule, checkerboardBrush(track.topLeft(), painter.device()->devicePixelRatioF()));
        // Both stops share the same red, green and blue, so only the opacity runs along the track;
        // the colour's own alpha is dropped.
        QColor opaque = m_trackColor;
        opaque.setAlphaF(1);
        QColor clear = opaque;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, opaque);
    }
    painter.fillPath(capsule, gradient);
    QColor outline = primaryLabel(palette());
    outline.setAlphaF(0.2f);
    painter.strokePath(capsule, QPen(outline, 1));

    // At width 248 and value 0.5 the knob starts at 240 × 0.5 = 120 and ends at 128; at 1 it ends
    // exactly at the right edge.
    const QRectF knob((width() - knobWidth) * std::clamp(m_value, 0.0, 1.0), 0, knobWidth, height());
    QPainterPath outer;
    outer.addRoundedRect(knob.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    // This stroke covers the outer 3 points of the knob and the white one the outer 2, which
    // leaves a dark line of 1 inside the white.
    painter.strokePath(outer, QPen(QColor(0, 0, 0, 128), 3));
    QPainterPath inner;
    inner.addRoundedRect(knob.adjusted(1, 1, -1, -1), 3, 3);
    painter.strokePath(inner, QPen(Qt::white, 2));
}

// At width 248, x = 62 gives 0.25. During a drag x can lie outside the widget, so −10 gives 0 and
// 300 gives 1.
void ColorSlider::drag(double x)
{
    if (onDrag)
        onDrag(std::clamp(x / width(), 0.0, 1.0));
}

void ColorSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        drag(event->position().x());
}

void ColorSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no button of its own, so the held buttons are asked.
    if (event->buttons() & Qt::LeftButton)
        drag(event->position().x());
}
