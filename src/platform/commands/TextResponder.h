#pragma once

#include "platform/commands/Responder.h"

class QWidget;

// The focused text field as the first responder: Cut, Copy, Paste, Delete, Select All, Undo and
// Redo act on its text, by its own state (a selection to cut, an undo step of its own), while a
// line edit, a text edit, a plain text edit, a spin box or an editable combo box has the focus.
class TextResponder : public Responder {
public:
    // The focused widget that edits text (or whose editor does), else none.
    static QWidget *focusedTextInput();
    // Whether the widget edits text: one of the kinds above.
    static bool isTextInput(const QWidget *widget);

    bool implements(const QString &selector) const override;
    bool validate(const QAction &item, bool targeted, ItemUpdate &update) override;
    void perform(const QString &selector, QAction *sender) override;
};
