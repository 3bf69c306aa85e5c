/*
 * Hangs a one-shot event filter on a widget, which unhooks itself and runs its function at the
 * first Show event, without consuming that event.
 */
#include "editor/OnFirstShow.h"

#include <QEvent>
#include <QWidget>

void OnFirstShow::install(QWidget *widget, std::function<void()> then)
{
    if (widget && then)
        new OnFirstShow(widget, std::move(then));
}

OnFirstShow::OnFirstShow(QWidget *widget, std::function<void()> then) : QObject(widget), m_then(std::move(then))
{
    widget->installEventFilter(this);
}

bool OnFirstShow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Show && m_then) {
        watched->removeEventFilter(this);
        // Emptied before the call, so m_then can't run twice.
        const std::function<void()> then = std::exchange(m_then, {});
        deleteLater();
        then();
    }
    return false;
}
