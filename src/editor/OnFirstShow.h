#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a function once, when a widget is next shown: after its layout has given every child its
// size and before the window system is asked to show it, so before its first paint. It lives
// as the widget's child and goes once it has run.
class OnFirstShow : public QObject {
public:
    static void install(QWidget *widget, std::function<void()> then);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OnFirstShow(QWidget *widget, std::function<void()> then);
    std::function<void()> m_then;
};
