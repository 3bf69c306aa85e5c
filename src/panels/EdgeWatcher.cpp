/*
 * Feeds an EdgeKeeper with one measurement per timer tick and acts on its answer. The event filter
 * runs the timer only while the panel is visible, and the keeper lives on through a hide, so its
 * state is not lost. On leaving, tick() ends the text edit first if asked, then runs m_onLeave,
 * which may call stop() on this very watcher.
 */
#include "panels/EdgeWatcher.h"

#include "canvas/EditorWindow.h"
#include "panels/WindowFocus.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

constexpr int tickMilliseconds = 100;

// A popover is known by its class name, so its class needs Q_OBJECT: without it the meta-object
// reports the base class's name. One faded to opacity 0 no longer counts.
bool hasVisiblePopover(const QWidget &window)
{
    const auto children = window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children)
        if (child->isWindow() && child->isVisible() && child->windowOpacity() > 0
            && QLatin1String(child->metaObject()->className()).contains(QLatin1String("Popover")))
            return true;
    return false;
}

} // namespace

EdgeWatcher::EdgeWatcher(QWidget &panel, Edge edge, bool armed, std::function<void()> onLeave)
    : QObject(&panel), m_panel(&panel), m_keeper{edge, armed, std::nullopt, 0}, m_onLeave(std::move(onLeave))
{
    m_timer.setParent(this);
    m_timer.setInterval(tickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &EdgeWatcher::tick);
    panel.installEventFilter(this);
    // A panel already visible sends no further Show event to start the timer.
    if (panel.isVisible())
        m_timer.start();
}

void EdgeWatcher::stop()
{
    m_timer.stop();
    m_onLeave = {};
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = nullptr;
}

bool EdgeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        if (event->type() == QEvent::Show)
            m_timer.start();  // afresh on every appearance
        else if (event->type() == QEvent::Hide)
            m_timer.stop();
    }
    return QObject::eventFilter(watched, event);
}

bool EdgeWatcher::windowIsBusy(const QWidget &panel)
{
    return EditorWindow::hasAttachedSheet(EditorWindow::of(&panel)) || hasVisiblePopover(*panel.window())
        || QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget();
}

void EdgeWatcher::tick()
{
    QWidget *panel = m_panel;
    if (!panel || !panel->isVisible())
        return;
    const QRectF rect(panel->mapToGlobal(QPointF(0, 0)), QSizeF(panel->size()));
    const bool editing = qobject_cast<QLineEdit *>(panel->window()->focusWidget()) != nullptr;
    const bool busy = windowIsBusy(*panel);
    switch (m_keeper.tick(rect, QCursor::pos(), busy, editing)) {
    case EdgeKeeper::Outcome::nothing:
        return;
    case EdgeKeeper::Outcome::endEditAndClose:
        giveFocusBack(panel);
        break;
    case EdgeKeeper::Outcome::close:
        break;
    }
    if (m_onLeave) {
        // The closing may destroy this watcher.
        const auto onLeave = m_onLeave;
        // stop() may empty m_onLeave during this call; the copy keeps the running closure alive.
        onLeave();
    }
}
