/*
 * Passes commands on to the editor window controller, held by reference, so the controller must
 * outlive this responder.
 */
#include "editor/EditorCommandResponder.h"

#include "editor/EditorWindowController.h"

bool EditorCommandResponder::implements(const QString &selector) const
{
    // The table belongs to the class, so the answer is the same for each window.
    return EditorWindowController::actions().contains(selector);
}

bool EditorCommandResponder::validate(const QAction &item, bool targeted, ItemUpdate &update)
{
    return m_controller.validateMenu(item, targeted, update);
}

void EditorCommandResponder::perform(const QString &selector, QAction *sender)
{
    m_controller.perform(selector, sender);
}
