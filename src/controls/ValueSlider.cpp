/*
 * Lays a range of doubles over a QSlider that counts whole steps from 0 to 10000. doubleValue()
 * and setDoubleValue() convert between the two, and m_refreshing marks the changes that come from
 * the program, so that only the others leave as valueEdited. A press on the groove sets the value
 * before QSlider begins the drag. The accessible interface, installed with the first slider,
 * reports the doubles through shownValue().
 */
#include "controls/ValueSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

// Sets the resolution: a range of 1 to 100 moves by 0.0099 a step, 60 to 400 by 0.034. A value
// that is set can read back up to half a step off.
constexpr int steps = 10000;

// The slider as screen readers see it: its value as the program shows it.
class ValueSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ValueSliderAccessible(ValueSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the value interface is the second base and lies at another
        // address than `this`.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QString::number(currentValue().toDouble());
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return rounded(slider()->shownValue(slider()->doubleValue())); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return rounded(slider()->shownValue(slider()->maximumValue())); }
    QVariant minimumValue() const override { return rounded(slider()->shownValue(slider()->minimumValue())); }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    ValueSlider *slider() const { return static_cast<ValueSlider *>(widget()); }
    // The steps inside leave tails (90.99999…): shown values go to two decimals.
    static double rounded(double value) { return std::round(value * 100) / 100; }
};

// Qt also asks with the names of base classes; null leaves the object to another factory. The name
// check is what makes the cast to ValueSlider valid.
QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("ValueSlider") && object && object->isWidgetType())
        return new ValueSliderAccessible(static_cast<ValueSlider *>(object));
    return nullptr;
}

} // namespace

// A maximum not above the minimum becomes minimum + 1, so the division in setDoubleValue() never
// meets a zero range.
ValueSlider::ValueSlider(double minimum, double maximum, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(minimum), m_maximum(maximum > minimum ? maximum : minimum + 1)
{
    // A function-local static runs once per process, so further sliders do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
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
    // The product is a double before it is divided, so no fraction is lost: 1.5 to 8 at step 5000
    // gives 4.75.
    return m_minimum + (m_maximum - m_minimum) * value() / steps;
}

void ValueSlider::setDoubleValue(double v)
{
    // Infinite or NaN input goes to the minimum. For 12 to 160, a value of 86 is a share of 0.5
    // and lands on step 5000.
    const double share = std::isfinite(v) ? std::clamp((v - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0) : 0.0;
    m_refreshing = true;
    setValue(int(std::lround(share * steps)));
    m_refreshing = false;
}

void ValueSlider::setDoubleRange(double minimum, double maximum)
{
    // Read before the bounds change, because doubleValue() depends on them. A slider at 50 whose
    // range becomes 60 to 400 ends at 60.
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
            // With a groove 110 wide starting at 0 and a handle of 20, the span is 90; a press at
            // 55 gives 45, the middle step. The jump counts as the user's change, so valueEdited
            // precedes dragStarted.
            const int x = int(event->position().x()) - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, std::max(0, span)),
                                                     std::max(1, span), option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

void ValueSlider::sliderChange(SliderChange change)
{
    if (change != SliderValueChange) {
        QSlider::sliderChange(change);
        return;
    }
    // The base class would announce the step number.
    if (QAccessible::isActive()) {
        // Rounded as in currentValue(), so the announced value and the one asked for agree.
        QAccessibleValueChangeEvent event(this, std::round(shownValue(doubleValue()) * 100) / 100);
        QAccessible::updateAccessibility(&event);
    }
    // The base class is skipped for value changes, so the repaint has to be requested here.
    update();
}
