#pragma once

#include <QWidget>

class ColorChip;
class QCheckBox;
class QComboBox;
class QLabel;
class ToolSettings;
class ValueSlider;

// The look of new objects, in the look popover: the back fill (for kinds that take one), the
// shadow with its softness, distance and strength, and smooth edges. Every control writes the
// settings at once and follows them.
class LookCard : public QWidget {
    Q_OBJECT

public:
    explicit LookCard(ToolSettings &settings, QWidget *parent = nullptr);

    // The back-fill row and its divider; shown only while the active kind takes a backing.
    QWidget *backFillRow() const { return m_backRow; }
    QComboBox *backStylePicker() const { return m_backStyle; }
    ColorChip *backChip() const { return m_backChip; }
    QCheckBox *shadowToggle() const { return m_shadow; }
    QWidget *shadowRows() const { return m_rows; }
    ValueSlider *slider(int row) const;    // 0 softness, 1 distance, 2 strength
    QLabel *valueLabel(int row) const;
    QCheckBox *smoothToggle() const { return m_smooth; }

    // The strength as its row reads it: the whole percentage, without the error of the
    // hundredths in doubles (0.57 × 100 is 56.99999999999999).
    static int strengthPercent(double strength);

private:
    void follow();

    ToolSettings &m_settings;
    QWidget *m_backRow;
    QComboBox *m_backStyle;
    ColorChip *m_backChip;
    QCheckBox *m_shadow;
    QWidget *m_rows;
    ValueSlider *m_sliders[3];
    QLabel *m_values[3];
    QCheckBox *m_smooth;
};
