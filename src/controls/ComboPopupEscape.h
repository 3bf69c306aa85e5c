#pragma once

#include <QObject>

// Escape with a combo box's pop-up list open closes that list alone. Without it the key can
// also reach the window's own Escape (a sheet's Cancel, a dialog's reject) and close the whole
// window, losing its settings. One filter for the whole program, put in place by the first
// window that holds such lists.
class ComboPopupEscape : public QObject {
    Q_OBJECT

public:
    // Puts the filter in place once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
