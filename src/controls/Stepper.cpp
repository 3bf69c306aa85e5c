/*
 * Each click on one of the two stacked buttons moves the value by 1, updates which buttons are
 * enabled and then emits the new value. setValue also updates the buttons, but it takes the value
 * as given and emits nothing.
 */
#include "controls/Stepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// A maximum below the minimum is raised to it, which leaves a range of one value with both buttons
// off.
Stepper::Stepper(double minimum, double maximum, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(std::max(minimum, maximum)), m_value(minimum)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const auto makeButton = [stack](Qt::ArrowType arrow, const char *name) {
        auto *button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(arrow);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        button->setFixedSize(15, 11);
        button->setAutoRepeat(true);
        stack->addWidget(button);
        return button;
    };
    m_up = makeButton(Qt::UpArrow, "stepUp");
    m_down = makeButton(Qt::DownArrow, "stepDown");
    connect(m_up, &QToolButton::clicked, this, &Stepper::stepUp);
    connect(m_down, &QToolButton::clicked, this, &Stepper::stepDown);
    setFixedSize(15, 22);
    refresh();
}

void Stepper::setValue(double value)
{
    m_value = value;
    refresh();
}

void Stepper::stepUp()
{
    // The negated comparison also stops a NaN value, since any comparison with NaN is false.
    if (!(m_value < m_maximum))
        return;
    // Only the top bounds this step: in a range of 1 to 10, 9.5 becomes 10, while -5 becomes -4.
    m_value = std::min(m_value + 1, m_maximum);
    refresh();
    Q_EMIT stepped(m_value);
}

void Stepper::stepDown()
{
    if (!(m_value > m_minimum))
        return;
    m_value = std::max(m_value - 1, m_minimum);
    refresh();
    Q_EMIT stepped(m_value);
}

void Stepper::refresh()
{
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
}
