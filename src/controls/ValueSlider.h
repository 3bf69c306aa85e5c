#pragma once

#include <QSlider>

#include <functional>

// A horizontal slider over a range of doubles. It tells only of the user's changes
// (valueEdited), and of the press and release of a drag; setting its value from outside moves
// it silently. A value outside the range shows at the nearer end. A click on the groove jumps
// there and goes on as a drag. It takes no focus. Screen readers get its value as the program
// shows it (its double value, or what `setShownValue` makes of it), never the steps inside.
class ValueSlider : public QSlider {
    Q_OBJECT

public:
    ValueSlider(double minimum, double maximum, QWidget *parent = nullptr);

    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    double doubleValue() const;
    // From outside: no valueEdited.
    void setDoubleValue(double value);
    // A new range keeps the value the slider shows (held to the new range), silently.
    void setDoubleRange(double minimum, double maximum);
    // How a value reads where the program shows it (a quality of 0.91 as 91 per cent); screen
    // readers get that.
    void setShownValue(std::function<double(double)> shown) { m_shown = std::move(shown); }
    double shownValue(double value) const { return m_shown ? m_shown(value) : value; }

Q_SIGNALS:
    void valueEdited(double value);
    void dragStarted();
    void dragEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    double m_minimum;
    double m_maximum;
    bool m_refreshing = false;
    std::function<double(double)> m_shown;
};
