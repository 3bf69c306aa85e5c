/*
 * The field paints the colour square and its ring from three stored numbers and turns mouse
 * positions into saturation and brightness. A pick goes out through onPick and changes nothing
 * here: the ring moves only when showColor() is called with the new values.
 */
#include "controls/SaturationField.h"

#include "controls/HsvColor.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double cornerRadius = 6;

} // namespace

SaturationField::SaturationField(QSize size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
}

void SaturationField::showColor(double hue, double saturation, double brightness)
{
    if (hue == m_hue && saturation == m_saturation && brightness == m_brightness)
        return;
    m_hue = hue;
    m_saturation = saturation;
    m_brightness = brightness;
    update();
}

QPointF SaturationField::markerCentre() const
{
    // Brightness runs upwards while y runs downwards, hence the 1 - b: in a 200 × 100 field,
    // saturation 0.25 and brightness 0.9 lie at (50, 10).
    return QPointF(m_saturation * width(), (1 - m_brightness) * height());
}

void SaturationField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area = rect();
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    // QPainter blends in encoded sRGB, so these layers give the HSV colours exactly.
    painter.fillPath(shape, HsvColor{m_hue, 1, 1, 1}.color());
    // White must go on before black. For a red hue at the centre, half white gives about (255,
    // 128, 128) and half black then about (128, 64, 64), which is saturation 0.5 at brightness
    // 0.5.
    QLinearGradient white(area.topLeft(), area.topRight());
    white.setColorAt(0, QColor(255, 255, 255, 255));
    white.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(shape, white);
    QLinearGradient black(area.topLeft(), area.bottomLeft());
    black.setColorAt(0, QColor(0, 0, 0, 0));
    black.setColorAt(1, QColor(0, 0, 0, 255));
    painter.fillPath(shape, black);

    const QRectF marker(markerCentre() - QPointF(7, 7), QSizeF(14, 14));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 128), 3));
    // The dark ring covers the outer 3 points of the box and the white one the outer 2, so a thin
    // dark line stays visible inside the white.
    painter.drawEllipse(marker.adjusted(1.5, 1.5, -1.5, -1.5));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(marker.adjusted(1, 1, -1, -1));
}

void SaturationField::pick(QPointF point)
{
    // A drag goes on reporting after it leaves the field, so positions outside are held to the
    // nearest edge.
    const double s = std::clamp(point.x() / width(), 0.0, 1.0);
    const double b = 1 - std::clamp(point.y() / height(), 0.0, 1.0);
    if (onPick)
        onPick(s, b);
}

void SaturationField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pick(event->position());
}

void SaturationField::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        pick(event->position());
}
