#pragma once

#include <QWidget>

class QToolButton;

// Two small step buttons, up above down. A step moves 1 from the value shown, the result held
// to the range; the up step is off at or above the top, the down step at or below the bottom.
// The value itself may lie outside the range (a typed font size of 600 steps down to 599),
// which a spin box would not allow. It takes no focus.
class Stepper : public QWidget {
    Q_OBJECT

public:
    Stepper(double minimum, double maximum, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // From outside: no stepped.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    void stepUp();
    void stepDown();

Q_SIGNALS:
    // The user stepped: the new value.
    void stepped(double value);

private:
    void refresh();

    double m_minimum;
    double m_maximum;
    double m_value;
    QToolButton *m_up;
    QToolButton *m_down;
};
