#include "canvas/WheelRecord.h"

#include <QInputDevice>
#include <QPointingDevice>
#include <QWheelEvent>

namespace {

constexpr int notch = 120;
// Qt's X11 backend scales a touchpad's scroll units by 120 / 15: an eighth of an angle unit is
// one point.
constexpr double touchpadUnitsPerPoint = 8;

// While Alt is held X11 delivers a vertical wheel as a horizontal one.
int verticalOf(QPoint delta, Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::AltModifier) && delta.y() == 0 ? delta.x() : delta.y();
}

} // namespace

WheelRecord WheelConverter::convert(const QWheelEvent &event, QPointF anchor)
{
    WheelRecord record;
    record.modifiers = event.modifiers();
    record.time = double(event.timestamp()) / 1000;
    record.anchor = anchor;
    const Qt::ScrollPhase phase = event.phase();
    const QPointingDevice *device = event.pointingDevice();
    const bool touchpad = device && device->type() == QInputDevice::DeviceType::TouchPad;
    record.momentum = phase == Qt::ScrollMomentum;
    record.gesture = !record.momentum
                     && (phase == Qt::ScrollBegin || phase == Qt::ScrollUpdate || phase == Qt::ScrollEnd || touchpad);

    if (!event.pixelDelta().isNull()) {
        record.precise = true;
        record.dy = verticalOf(event.pixelDelta(), record.modifiers);
        return record;
    }
    const int units = verticalOf(event.angleDelta(), record.modifiers);
    if (touchpad) {
        record.precise = true;
        record.dy = units / touchpadUnitsPerPoint;
        return record;
    }
    if ((units > 0 && m_carry < 0) || (units < 0 && m_carry > 0))
        m_carry = 0;
    m_carry += units;
    const int lines = m_carry / notch;  // toward zero
    m_carry -= lines * notch;
    record.dy = lines;
    record.partial = lines == 0 && units != 0;
    return record;
}
