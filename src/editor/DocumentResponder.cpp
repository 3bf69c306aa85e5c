/*
 * Answers the save, revert, undo and redo commands for one document. A command is matched by its
 * selector, which validation reads from the action's object name; undo and redo go to the
 * document's undo manager and the rest to the document. The document is held weakly, and once it
 * is gone no command is implemented, enabled or performed.
 */
#include "editor/DocumentResponder.h"

#include "documents/Document.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QSet>

namespace {

const QString saveDocument = QStringLiteral("saveDocument");
const QString saveDocumentAs = QStringLiteral("saveDocumentAs");
const QString revertDocumentToSaved = QStringLiteral("revertDocumentToSaved");
const QString undo = QStringLiteral("undo");
const QString redo = QStringLiteral("redo");

} // namespace

DocumentResponder::DocumentResponder(Document *document)
    : m_document(document)
{
}

bool DocumentResponder::implements(const QString &selector) const
{
    static const QSet<QString> selectors{saveDocument, saveDocumentAs, revertDocumentToSaved, undo, redo};
    return m_document && selectors.contains(selector);
}

bool DocumentResponder::validate(const QAction &item, bool, ItemUpdate &update)
{
    Document *document = m_document;
    if (!document)
        return false;
    const QString selector = item.objectName();
    UndoManager *undoManager = document->undoManager();
    if (selector == undo) {
        // The title is set even when the command ends up disabled, so the menu does not keep the
        // name of an earlier step.
        update.title = undoManager ? undoManager->undoMenuItemTitle() : QStringLiteral("Undo");
        return undoManager && undoManager->canUndo();
    }
    if (selector == redo) {
        update.title = undoManager ? undoManager->redoMenuItemTitle() : QStringLiteral("Redo");
        return undoManager && undoManager->canRedo();
    }
    // The document may give no answer for an item; that counts as disabled.
    return document->validateUserInterfaceItem(&item).value_or(false);
}

void DocumentResponder::perform(const QString &selector, QAction *)
{
    Document *document = m_document;
    if (!document)
        return;
    // The undo manager is fetched only after the document commands are ruled out, and stays in
    // scope for the redo branch. Without a manager, undo and redo do nothing.
    if (selector == saveDocument)
        document->saveDocument({});
    else if (selector == saveDocumentAs)
        document->saveDocumentAs({});
    else if (selector == revertDocumentToSaved)
        document->revertDocumentToSaved({});
    else if (UndoManager *undoManager = document->undoManager(); undoManager && selector == undo)
        undoManager->undo();
    else if (undoManager && selector == redo)
        undoManager->redo();
}
