#pragma once

#include <QPointF>

#include <Qt>

class QWheelEvent;

// One scroll-wheel event as the canvas reads it: the vertical delta in lines (a classic wheel)
// or points (precise scrolling), whether it is part of a touchpad gesture or its momentum, and
// where it happened.
struct WheelRecord {
    double dy = 0;
    bool precise = false;
    bool gesture = false;   // part of a touchpad gesture (a scroll phase)
    bool momentum = false;  // the coasting that follows a gesture, with no phase of its own
    Qt::KeyboardModifiers modifiers;
    double time = 0;        // seconds
    QPointF anchor;         // a view point of the canvas
    bool partial = false;   // a classic wheel's event that completed no notch
};

// Turns Qt's wheel events into records. A classic wheel's angle units are carried into whole
// 120-unit notches, one line each, so a high-resolution wheel acts once per notch; the carry is
// dropped when the wheel turns back.
class WheelConverter {
public:
    // `anchor` is the event's position as a view point of the canvas.
    WheelRecord convert(const QWheelEvent &event, QPointF anchor);

private:
    int m_carry = 0;
};
