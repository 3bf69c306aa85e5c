#pragma once

#include "platform/commands/Responder.h"
#include "platform/commands/TextResponder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

// Takes every command to the object that answers it, and decides before a menu shows, or
// before a key is matched to its item, whether the items may be chosen.
//
// An action aimed at a target (the context menus) goes to that target alone, held weakly: a
// target that is gone disables the action. Every other action travels the chain: the focused
// text field (for Cut, Copy, Paste, Delete, Select All, Undo and Redo), then the responders the
// key window registered for itself (an editor window: its controller, its document, its
// window), then the application's responders in the order they were added. The first responder
// implementing the selector validates and performs it; when none does, the item is disabled.
//
// The key window is the current tab of the active frame, or the active window itself when it
// registered responders of its own (a window without a document); while another window is in
// front (a dialog), the front-most frame's. Main thread only.
class CommandRouter : public QObject {
    Q_OBJECT

public:
    static CommandRouter &shared();

    // The responders of a tabbed window, first to last; an empty list takes them away. Held
    // while the window exists; the owner keeps the responders alive as long as the window.
    void setWindowResponders(QWidget *window, const QList<Responder *> &responders);
    QList<Responder *> windowResponders(const QWidget *window) const;
    // The application-level responders, asked after the window's in the order added; each is
    // dropped when its owner goes.
    void addApplicationResponder(QObject *owner, Responder *responder);
    void removeApplicationResponder(const Responder *responder);

    // Aims an action at one responder alone (held weakly through its owner).
    static void setTarget(QAction *action, QObject *owner, Responder *responder);
    static bool hasTarget(const QAction *action);

    // The window whose responders the chain holds now; none without an editor window.
    QWidget *keyWindow() const;
    // The responder that would answer the action now; none when nobody does.
    Responder *responderFor(const QAction &action) const;
    Responder *responderFor(const QString &selector) const;

    // Validates the action and sets its enabled state and, unless only the enabled state is
    // wanted, the title and tick the responder gives. An action without a selector is left
    // alone (and counts as enabled). Returns whether it is enabled.
    bool validate(QAction *action, bool titlesAndTicks = true);
    // Runs the action's command on its responder, unvalidated; false when nobody answered.
    bool perform(QAction *action);
    // A control's command: the first implementer of the chain performs it, unvalidated, with
    // `sender` carrying the argument. "cropToSelection" and "cropToSelection:" are the same.
    bool sendAction(const QString &selector, QAction *sender = nullptr);

    // Routes the menu's items (and those of its submenus, and items added later) and validates
    // them each time the menu is about to show.
    void attach(QMenu *menu);
    // Routes one action's triggers, and refreshes its enabled state whenever its key is about
    // to be matched.
    void watch(QAction *action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommandRouter();
    struct ApplicationResponder {
        QPointer<QObject> owner;
        Responder *responder = nullptr;
    };
    struct WindowEntry {
        QPointer<QWidget> window;
        QList<Responder *> responders;
    };

    Responder *firstImplementer(const QString &selector) const;
    void validateItems(QMenu *menu);
    // Before Qt matches a key to a shortcut: the enabled state of the actions bound to it.
    void refreshForKey(const QKeyEvent &event);

    TextResponder m_text;
    QHash<const QWidget *, WindowEntry> m_windows;
    QList<ApplicationResponder> m_application;
    QList<QPointer<QAction>> m_watched;
    bool m_filtering = false;
    // The ShortcutOverride last seen: one key's override travels up the focus widget's parents
    // before the key is matched.
    struct SeenKey {
        const QEvent *event = nullptr;
        quint64 timestamp = 0;
        int key = 0;
        int modifiers = 0;
        bool operator==(const SeenKey &) const = default;
    };
    SeenKey m_lastKey;
};
