/*
 * Routes seven editing selectors to whichever text widget has the keyboard focus at the moment of
 * the call. No target is stored: implements(), validate() and perform() each look the focus up
 * afresh, so it can differ from one call to the next. commandOf() turns the selector into a
 * Command, then can() or run() finds the kind of widget and hands over to the line edit helpers or
 * the text edit templates.
 */
#include "platform/commands/TextResponder.h"

#include "platform/commands/ClipboardFormats.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

enum class Command { cut, copy, paste, remove, selectAll, undo, redo };

std::optional<Command> commandOf(const QString &selector)
{
    // Built on the first call and shared by later ones. The selector "delete" maps to
    // Command::remove, as delete is a C++ keyword and can't name an enumerator.
    static const QHash<QString, Command> commands{
        {QStringLiteral("cut"), Command::cut},         {QStringLiteral("copy"), Command::copy},
        {QStringLiteral("paste"), Command::paste},     {QStringLiteral("delete"), Command::remove},
        {QStringLiteral("selectAll"), Command::selectAll}, {QStringLiteral("undo"), Command::undo},
        {QStringLiteral("redo"), Command::redo},
    };
    const auto it = commands.constFind(selector);
    if (it == commands.constEnd())
        return std::nullopt;
    return *it;
}

// The line edit that does a widget's editing: itself, a spin box's or a combo box's editor.
QLineEdit *lineEditOf(QWidget *widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit;
    // QAbstractSpinBox::lineEdit() is protected, so the editor is found as a direct child instead.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    // A combo box that is not editable yields null here and so does not count as a text input.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

bool lineEditCan(const QLineEdit &edit, Command command)
{
    // Any echo mode but Normal, such as Password, rules out cut and copy, which would put
    // concealed text on the clipboard. Remove copies nothing and skips this test.
    const bool visible = edit.echoMode() == QLineEdit::Normal;
    switch (command) {
    case Command::cut:
        return edit.hasSelectedText() && !edit.isReadOnly() && visible;
    case Command::copy:
        return edit.hasSelectedText() && visible;
    case Command::paste:
        return !edit.isReadOnly() && ClipboardFormats::shared().hasText();
    case Command::remove:
        return edit.hasSelectedText() && !edit.isReadOnly();
    case Command::selectAll:
        return !edit.text().isEmpty();
    case Command::undo:
        return edit.isUndoAvailable();
    case Command::redo:
        return edit.isRedoAvailable();
    }
    // No enumerator gets this far. With no default case in the switch, the compiler can warn when
    // a new Command is left unhandled.
    return false;
}

void lineEditDo(QLineEdit &edit, Command command)
{
    switch (command) {
    case Command::cut: edit.cut(); break;
    case Command::copy: edit.copy(); break;
    case Command::paste: edit.paste(); break;
    // With a selection del() removes just that; without one it would delete the character after
    // the cursor, which is why lineEditCan() asks for a selection.
    case Command::remove: edit.del(); break;
    case Command::selectAll: edit.selectAll(); break;
    case Command::undo: edit.undo(); break;
    case Command::redo: edit.redo(); break;
    }
}

// QTextEdit and QPlainTextEdit share these members without a common base that has them.
template <typename Edit>
bool textEditCan(const Edit &edit, Command command)
{
    const bool selection = edit.textCursor().hasSelection();
    switch (command) {
    case Command::cut:
    case Command::remove:
        return selection && !edit.isReadOnly();
    case Command::copy:
        return selection;
    case Command::paste:
        return !edit.isReadOnly() && ClipboardFormats::shared().hasText();
    case Command::selectAll:
        return !edit.document()->isEmpty();
    case Command::undo:
        // The undo stack belongs to the document, which knows nothing of its editor's read-only
        // state, so that is tested here too.
        return !edit.isReadOnly() && edit.document()->isUndoAvailable();
    case Command::redo:
        return !edit.isReadOnly() && edit.document()->isRedoAvailable();
    }
    return false;
}

template <typename Edit>
void textEditDo(Edit &edit, Command command)
{
    switch (command) {
    case Command::cut: edit.cut(); break;
    case Command::copy: edit.copy(); break;
    case Command::paste: edit.paste(); break;
    case Command::remove: {
        // textCursor() returns a copy: removing through it changes the document, and
        // setTextCursor() then puts the widget's own cursor where the removal left this one.
        QTextCursor cursor = edit.textCursor();
        cursor.removeSelectedText();
        edit.setTextCursor(cursor);
        break;
    }
    case Command::selectAll: edit.selectAll(); break;
    case Command::undo: edit.undo(); break;
    case Command::redo: edit.redo(); break;
    }
}

bool can(QWidget *widget, Command command)
{
    // Spin boxes and editable combo boxes are caught here through their inner editor. run() tests
    // the kinds in the same order, so both settle on the same editor.
    if (QLineEdit *edit = lineEditOf(widget))
        return lineEditCan(*edit, command);
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return textEditCan(*edit, command);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return textEditCan(*edit, command);
    return false;
}

void run(QWidget *widget, Command command)
{
    if (QLineEdit *edit = lineEditOf(widget))
        lineEditDo(*edit, command);
    else if (auto *edit = qobject_cast<QTextEdit *>(widget))
        textEditDo(*edit, command);
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        textEditDo(*edit, command);
}

} // namespace

bool TextResponder::isTextInput(const QWidget *widget)
{
    auto *editable = const_cast<QWidget *>(widget);
    return lineEditOf(editable) || qobject_cast<QTextEdit *>(editable) || qobject_cast<QPlainTextEdit *>(editable);
}

QWidget *TextResponder::focusedTextInput()
{
    QWidget *focus = QApplication::focusWidget();
    return focus && isTextInput(focus) ? focus : nullptr;
}

bool TextResponder::implements(const QString &selector) const
{
    // With the focus elsewhere even "undo" or "copy" is declined, which leaves the selector to a
    // later responder.
    return focusedTextInput() && commandOf(selector).has_value();
}

bool TextResponder::validate(const QAction &item, bool, ItemUpdate &update)
{
    const std::optional<Command> command = commandOf(item.objectName());
    QWidget *input = focusedTextInput();
    if (!command || !input)
        return false;
    // The picture's step names do not belong to the field's undo.
    if (*command == Command::undo)
        update.title = QStringLiteral("Undo");
    else if (*command == Command::redo)
        update.title = QStringLiteral("Redo");
    // The title is already set by now, so a field with nothing to undo shows a plain "Undo",
    // disabled.
    return can(input, *command);
}

void TextResponder::perform(const QString &selector, QAction *)
{
    const std::optional<Command> command = commandOf(selector);
    // The focus may have moved since validation, so it is looked up again; with no text input or
    // an unknown selector nothing happens.
    if (QWidget *input = focusedTextInput(); input && command)
        run(input, *command);
}
