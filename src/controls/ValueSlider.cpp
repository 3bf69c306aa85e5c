#include "controls/ValueSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr int steps = 10000;

} // namespace

ValueSlider::ValueSlider(double minimum, double maximum, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(minimum), m_maximum(maximum > minimum ? maximum : minimum + 1)
{
    setRange(0, steps);
    setSingleStep(steps / 100);
    setPageStep(steps / 10);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!m_refreshing)
            Q_EMIT valueEdited(doubleValue());
    });
    connect(this, &QSlider::sliderPressed, this, &ValueSlider::dragStarted);
    connect(this, &QSlider::sliderReleased, this, &ValueSlider::dragEnded);
}

double ValueSlider::doubleValue() const
{
    return m_minimum + (m_maximum - m_minimum) * value() / steps;
}

void ValueSlider::setDoubleValue(double v)
{
    const double share = std::isfinite(v) ? std::clamp((v - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0) : 0.0;
    m_refreshing = true;
    setValue(int(std::lround(share * steps)));
    m_refreshing = false;
}

void ValueSlider::setDoubleRange(double minimum, double maximum)
{
    const double shown = doubleValue();
    m_minimum = minimum;
    m_maximum = maximum > minimum ? maximum : minimum + 1;
    setDoubleValue(shown);
}

void ValueSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            // Jump so the handle's middle is under the pointer; the press below then drags it.
            const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            const int span = groove.width() - handle.width();
            const int x = int(event->position().x()) - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, std::max(0, span)),
                                                     std::max(1, span), option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}
