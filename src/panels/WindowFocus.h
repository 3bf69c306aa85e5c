#pragma once

class QWidget;

// Takes the keyboard focus away from whatever holds it in `widget`'s window, the way the
// platform ends a text edit: in an editor window the canvas gets the focus, elsewhere the
// focus is cleared. A field losing the focus finishes its edit (editingFinished), so a panel
// calls this before it destroys a field that may have the focus.
void giveFocusBack(QWidget *widget);
