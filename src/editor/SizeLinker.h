#pragma once

#include <QObject>

class QCheckBox;
class QLineEdit;
class QWidget;

// Keeps the size dialog's width, height and percent fields in step while the user types:
// percent sets both sides, and with "Keep aspect ratio" ticked either side sets the other and
// the percent. Ratios and the percent always refer to the starting size. It follows only the
// user's edits, never its own writes. Lives as long as its dialog. Main thread.
class SizeLinker : public QObject {
    Q_OBJECT

public:
    // Makes the three fields (right-aligned, 80 points wide, digits only) and the unticked
    // check box as children of `parent`, showing w, h and 100.
    SizeLinker(int w, int h, QWidget *parent);

    QLineEdit *const widthField;
    QLineEdit *const heightField;
    QLineEdit *const percentField;
    QCheckBox *const ratioBox;
    const int w0;  // the starting size, at least 1 × 1
    const int h0;

    // What the user typed into `field` changes the others; text without a number, or a number
    // of 0 or less, changes nothing.
    void textDidChange(QLineEdit *field);
};
