#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class ToolSettings;
class ValueSlider;

// The painting style and corner roundness of speech bubbles. The corner is stored as a whole
// number; the value beside the slider shows the stored one.
class BubbleControls : public QWidget {
    Q_OBJECT

public:
    explicit BubbleControls(ToolSettings &settings, QWidget *parent = nullptr);
    // Stops following the settings first: a field losing the focus as the window goes
    // commits its typing, and the change must not reach a half-destroyed row.
    ~BubbleControls() override;

    QComboBox *stylePicker() const { return m_style; }
    ValueSlider *cornerSlider() const { return m_corner; }
    QLabel *cornerValue() const { return m_value; }

private:
    void refresh();

    ToolSettings &m_settings;
    QComboBox *m_style;
    ValueSlider *m_corner;
    QLabel *m_value;
};
