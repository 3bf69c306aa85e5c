/*
 * Finds the responder for a command and lets it validate or perform that command. A triggered
 * action arrives through the connection made in watch() and goes to perform(), a menu about to
 * show goes through validateItems() to validate(), and a key press reaches validate() from the
 * event filter through refreshForKey(). These paths share one lookup: the action's own target link
 * if it has one, otherwise the chain walked by firstImplementer(). The lookup is made afresh each
 * time, so the answer follows the focus and the active window.
 */
#include "platform/commands/CommandRouter.h"

#include "platform/commands/CommandAction.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// Marks set on actions and menus so that watch() and attach() can be called again without
// connecting twice, which would run a command twice for one trigger.
constexpr const char *routedProperty = "kolvaneRouted";
constexpr const char *attachedProperty = "kolvaneAttached";

// The target of an action, kept as the action's child so that it goes with the action.
class TargetLink : public QObject {
public:
    TargetLink(QAction *action, QObject *owner, Responder *responder)
        : QObject(action), owner(owner), responder(responder)
    {
    }
    QPointer<QObject> owner;
    // Nothing clears this pointer when the responder goes, so test `owner` before using it.
    Responder *responder;
};

// The link is found by its own type: findChild would match any QObject child, since the link
// class has no meta-object of its own.
TargetLink *targetLink(const QAction *action)
{
    if (!action)
        return nullptr;
    for (QObject *child : action->children())
        if (auto *link = dynamic_cast<TargetLink *>(child))
            return link;
    return nullptr;
}

} // namespace

CommandRouter &CommandRouter::shared()
{
    // Never destroyed: menus and windows may still call in while the application goes.
    static CommandRouter *router = new CommandRouter;
    return *router;
}

CommandRouter::CommandRouter() = default;

// ---- Responders --------------------------------------------------------------------------

void CommandRouter::setWindowResponders(QWidget *window, const QList<Responder *> &responders)
{
    if (!window)
        return;
    if (responders.isEmpty()) {
        m_windows.remove(window);
        return;
    }
    // A window already in the table has its destroyed connection, so replacing its list adds no
    // second one.
    const bool known = m_windows.contains(window);
    m_windows.insert(window, WindowEntry{window, responders});
    // The captured pointer serves only as the key to remove and is never followed, since the
    // widget is already being torn down when this runs.
    if (!known)
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
}

QList<Responder *> CommandRouter::windowResponders(const QWidget *window) const
{
    const auto it = m_windows.constFind(window);
    return it != m_windows.constEnd() && it->window ? it->responders : QList<Responder *>();
}

void CommandRouter::addApplicationResponder(QObject *owner, Responder *responder)
{
    // The owner stands for the responder's lifetime: the responder must not go before it unless
    // removeApplicationResponder() is called first.
    if (owner && responder)
        m_application.append(ApplicationResponder{owner, responder});
}

void CommandRouter::removeApplicationResponder(const Responder *responder)
{
    m_application.removeIf([responder](const ApplicationResponder &entry) { return entry.responder == responder; });
}

void CommandRouter::setTarget(QAction *action, QObject *owner, Responder *responder)
{
    if (!action)
        return;
    // The old link must go first: targetLink() returns the first one it finds, so a second link
    // would never be reached. Without an owner or responder no new link is made, and the action
    // travels the chain again.
    delete targetLink(action);
    if (owner && responder)
        new TargetLink(action, owner, responder);
    shared().watch(action);
}

bool CommandRouter::hasTarget(const QAction *action)
{
    // Stays true after the target's owner has gone, because the link lives as long as the action.
    return targetLink(action) != nullptr;
}

// ---- The chain -----------------------------------------------------------------------------

QWidget *CommandRouter::keyWindow() const
{
    QWidget *active = QApplication::activeWindow();
    if (auto *frame = qobject_cast<WindowFrame *>(active))
        return frame->currentWindow();
    // A window in front that answers for itself (one without a document) stands in the chain
    // in place of the editor windows behind it.
    if (const auto it = m_windows.constFind(active); active && it != m_windows.constEnd() && it->window)
        return active;
    const QList<QWidget *> windows = WindowTabs::shared().windows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// The chain walked in place (validation asks for every item of a menu, and on key presses).
Responder *CommandRouter::firstImplementer(const QString &selector) const
{
    // A focused text field takes only the selectors it implements; any other goes on to the
    // window. The const_cast is needed because this const method hands out a responder that its
    // caller may change.
    if (TextResponder::focusedTextInput() && m_text.implements(selector))
        return const_cast<TextResponder *>(&m_text);
    if (QWidget *window = keyWindow())
        if (const auto it = m_windows.constFind(window); it != m_windows.constEnd() && it->window)
            for (Responder *responder : it->responders)
                if (responder->implements(selector))
                    return responder;
    // The owner is tested before the responder is touched, so an entry that outlives its owner is
    // passed over.
    for (const ApplicationResponder &entry : m_application)
        if (entry.owner && entry.responder->implements(selector))
            return entry.responder;
    return nullptr;
}

Responder *CommandRouter::responderFor(const QAction &action) const
{
    const QString selector = action.objectName();
    // A target that is gone or lacks the selector ends the search. Falling back to the chain would
    // run a context menu's command on some other object.
    if (TargetLink *link = targetLink(&action))
        return link->owner && link->responder->implements(selector) ? link->responder : nullptr;
    return firstImplementer(selector);
}

Responder *CommandRouter::responderFor(const QString &selector) const
{
    return firstImplementer(CommandAction::selector(selector));
}

// ---- Validating and performing -------------------------------------------------------------

bool CommandRouter::validate(QAction *action, bool titlesAndTicks)
{
    if (!action || action->objectName().isEmpty())
        return true;
    ItemUpdate update;
    TargetLink *link = targetLink(action);
    const QString selector = action->objectName();
    // The same choice as in responderFor(), made here because the responder is also told whether
    // the action was aimed at it.
    Responder *responder = link ? (link->owner && link->responder->implements(selector) ? link->responder : nullptr)
                                : firstImplementer(selector);
    const bool enabled = responder && responder->validate(*action, link != nullptr, update);
    action->setEnabled(enabled);
    // The refresh before a key match stops here, leaving title and tick as they are.
    if (!titlesAndTicks)
        return enabled;
    if (update.title && action->text() != *update.title)
        action->setText(*update.title);
    // A responder that gives no tick leaves the action's checkable and checked states untouched.
    if (update.checked) {
        action->setCheckable(true);
        action->setChecked(*update.checked);
    }
    return enabled;
}

bool CommandRouter::perform(QAction *action)
{
    if (!action || action->objectName().isEmpty())
        return false;
    Responder *responder = responderFor(*action);
    if (!responder)
        return false;
    responder->perform(action->objectName(), action);
    return true;
}

bool CommandRouter::sendAction(const QString &selector, QAction *sender)
{
    // The chain alone decides here: a target set on `sender` is not looked at, and a null `sender`
    // is passed on as it is.
    const QString name = CommandAction::selector(selector);
    Responder *responder = firstImplementer(name);
    if (!responder)
        return false;
    responder->perform(name, sender);
    return true;
}

// ---- Menus and keys ------------------------------------------------------------------------

void CommandRouter::watch(QAction *action)
{
    if (!action || action->property(routedProperty).toBool())
        return;
    action->setProperty(routedProperty, true);
    const QPointer<QAction> guarded(action);
    connect(action, &QAction::triggered, this, [this, guarded] {
        if (guarded)
            perform(guarded);
    });
    m_watched.append(guarded);
    // The first watched action puts the router on the application as an event filter, so the
    // QApplication must exist by then. One filter serves all later actions.
    if (!m_filtering) {
        m_filtering = true;
        qApp->installEventFilter(this);
    }
}

void CommandRouter::attach(QMenu *menu)
{
    if (!menu || menu->property(attachedProperty).toBool())
        return;
    menu->setProperty(attachedProperty, true);
    const QPointer<QMenu> guarded(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, guarded] {
        if (guarded)
            validateItems(guarded);
    });
    // This filter catches items added later. Once the application filter is in place too, one
    // ActionAdded can arrive twice, and the marks make the second pass do nothing.
    menu->installEventFilter(this);
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu())
            attach(submenu);
        else if (!action->objectName().isEmpty())
            watch(action);
    }
}

void CommandRouter::validateItems(QMenu *menu)
{
    // A submenu validates its own items when it is about to show. Validating the entry that opens
    // it could disable that entry and shut off everything below.
    for (QAction *action : menu->actions())
        if (!action->menu() && !action->isSeparator())
            validate(action);
}

bool CommandRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Seen, never taken: an editor that claims the key still gets it.
        const auto &key = static_cast<const QKeyEvent &>(*event);
        // The event's address alone would not do, as a later key event may be built at the same
        // address; the time, key and modifiers tell the two apart.
        const SeenKey seen{event, key.timestamp(), key.key(), int(key.modifiers())};
        if (seen != m_lastKey) {
            m_lastKey = seen;
            refreshForKey(key);
        }
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
               event->type() == QEvent::Shortcut) {
        // The key has been matched: the next override is another key.
        m_lastKey = {};
    } else if (event->type() == QEvent::ActionAdded && qobject_cast<QMenu *>(watched)) {
        QAction *action = static_cast<QActionEvent *>(event)->action();
        if (QMenu *submenu = action ? action->menu() : nullptr)
            attach(submenu);
        else if (action && !action->objectName().isEmpty())
            watch(action);
    }
    // The base class returns false, so the event travels on to its receiver.
    return QObject::eventFilter(watched, event);
}

void CommandRouter::refreshForKey(const QKeyEvent &event)
{
    const int key = event.key();
    if (key == 0 || key == Qt::Key_unknown)
        return;
    // Every action on this key whatever the modifiers: Qt also tries the shifted and unshifted
    // forms of a key, and refreshing one action too many costs nothing.
    m_watched.removeIf([](const QPointer<QAction> &action) { return !action; });
    // The loop runs over a copy because validate() calls into responders, and one that watches a
    // new action would change m_watched under the loop. An action may also be destroyed meanwhile,
    // hence the null test for each.
    const QList<QPointer<QAction>> watched = m_watched;
    for (const QPointer<QAction> &action : watched) {
        if (!action)
            continue;
        for (const QKeySequence &shortcut : action->shortcuts()) {
            // Only the first chord of a shortcut is compared, without modifiers. Pressing Ctrl+S
            // therefore refreshes actions on Ctrl+S and on Ctrl+Shift+S, but not one on Ctrl+K,
            // Ctrl+S.
            if (!shortcut.isEmpty() && shortcut[0].key() == key) {
                validate(action, false);
                break;
            }
        }
    }
}
