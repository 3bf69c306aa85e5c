#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The invisible strip along a window edge that opens a hidden panel when the pointer touches
// it. A strip that appears under the pointer (as it does right after its panel closed) waits
// until the pointer has left it once, or it would open the panel again at once.
class EdgeStrip : public QWidget {
    Q_OBJECT

public:
    explicit EdgeStrip(QWidget *parent = nullptr);

    std::function<void()> onTouch;

    // Ignoring the pointer until it has been outside once.
    bool isWaiting() const { return m_waitTimer.isActive(); }

    // One tick of the wait: it ends once the pointer is outside the strip grown by a point.
    void waitTick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    QTimer m_waitTimer;
};
