#pragma once

#include "controls/NumberField.h"

#include <QObject>

class QCheckBox;
class QWidget;

// Keeps the size dialog's width, height and percent in step while the user types: percent sets
// both sides, and with "Keep aspect ratio" ticked either side sets the other and the percent.
// Ratios and the percent always refer to the starting size. The fields read and show numbers as
// every number field does (the locale's digits, its grouping accepted when typed); a number
// typed is taken as it is typed, text that is no number is taken for nothing and, once the
// field is left, gives way to the value it had. It follows only the user's edits, never its own
// writes. Lives as long as its dialog. Main thread.
class SizeLinker : public QObject {
    Q_OBJECT

    // First, so that the fields made below read them from their start.
    double m_width;
    double m_height;
    double m_percent = 100;

public:
    // Makes the three fields (right-aligned, 80 points wide) and the unticked check box as
    // children of `parent`, showing w, h and 100.
    SizeLinker(int w, int h, QWidget *parent);

    NumberField *const widthField;
    NumberField *const heightField;
    NumberField *const percentField;
    QCheckBox *const ratioBox;
    const int w0;  // the starting size, at least 1 × 1
    const int h0;

    // The values the fields stand for: the last number typed into each or set through the link.
    double width() const { return m_width; }
    double height() const { return m_height; }
    double percent() const { return m_percent; }

private:
    // `value` taken as the number of `field`: with a number above 0 the others follow.
    void take(NumberField *field, double value);
    double &valueOf(const NumberField *field);
};
