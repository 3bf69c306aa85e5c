#pragma once

#include <QObject>

class QWidget;

// Keeps every window of the program inside the visible frame of its screen as it shows: a
// minimum larger than that frame is lowered to it, a window larger than it is shrunk to it (its
// content scrolls, or is laid out smaller), and a window standing partly outside it (a frame
// saved on a larger screen, a centring off its edge) is moved in. Maximised, full-screen and
// minimised windows, popups (the capture's overlay among them) and tool tips are left alone.
// Main thread only.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application from now on.
    static void install();

    // Fits one window now.
    static void fit(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
