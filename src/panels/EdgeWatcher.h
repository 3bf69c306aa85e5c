#pragma once

#include "panels/EdgeKeeper.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

// Watches, ten times a second while its panel shows, whether the pointer has left the open
// panel, and runs onLeave when it has. It only measures: it takes no events and covers
// nothing. One watcher lives for one opening of the panel; a hide (a tab switch) stops its
// ticks and keeps what it has seen.
class EdgeWatcher : public QObject {
    Q_OBJECT

public:
    // On `panel`, which it becomes a child of.
    EdgeWatcher(QWidget &panel, Edge edge, bool armed, std::function<void()> onLeave);

    const EdgeKeeper &keeper() const { return m_keeper; }
    // Replaces only what runs on leaving; what the watcher has seen stays.
    void setOnLeave(std::function<void()> onLeave) { m_onLeave = std::move(onLeave); }
    bool isTicking() const { return m_timer.isActive(); }
    // Stops for good: no more ticks, nothing runs on leaving.
    void stop();

    // One leave test (the timer's tick).
    void tick();

    // The panel's window is busy: a sheet, a visible popover, a held button or a menu (any
    // pop-up holding the pointer).
    static bool windowIsBusy(const QWidget &panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_panel;
    EdgeKeeper m_keeper;
    std::function<void()> m_onLeave;
    QTimer m_timer;
};
