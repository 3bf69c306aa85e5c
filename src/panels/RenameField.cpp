#include "panels/RenameField.h"

#include <QKeyEvent>

namespace {

bool isFieldKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Escape;
}

} // namespace

RenameField::RenameField(QWidget *parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void RenameField::finish(bool keep)
{
    if (m_finished)
        return;
    m_finished = true;
    if (done)
        done(keep);
}

bool RenameField::event(QEvent *event)
{
    // Return, Enter and Escape belong to the field, not to a window shortcut or the panel.
    if (event->type() == QEvent::ShortcutOverride && isFieldKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void RenameField::keyPressEvent(QKeyEvent *event)
{
    if (isFieldKey(*event)) {
        event->accept();
        finish(event->key() != Qt::Key_Escape);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or completer popping up over the field is no leaving.
    if (event->reason() != Qt::PopupFocusReason)
        finish(true);
}
