#pragma once

// Real mouse and key input for the export sheet's controls.

#include <QString>

#include <functional>

class QAbstractButton;
class QComboBox;
class QMenu;
class QToolButton;
class QWidget;

namespace SheetInput {

// Chooses an item of a pop-up by its title, as the keyboard does.
void choose(QComboBox *menu, const QString &title);
// Presses the menu button and, once its menu shows, runs `inMenu` on it.
void withMenuOf(QToolButton *button, const std::function<void(QMenu *)> &inMenu);
// Clicks into the field, selects its text and types over it.
void typeInto(QWidget *field, const QString &text);
// Clicks a check box on its box.
void clickBox(QAbstractButton *box);

} // namespace SheetInput
