#pragma once

#include "model/Adjustment.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;
class Responder;

// The menu bar's menus and the submenus the canvas's context menu shares with it. Every command
// item is a command action (objectName = selector, tag, data) that the command router validates
// and sends. A builder given a target (an owner and its responder) makes the context-menu form:
// no keys, every item aimed at that responder alone. Menus are made without a parent; the
// caller owns them. Every menu shows its items' tool tips.
namespace MainMenu {

// The application's name in titles: its display name when one is set, else "Kolvane".
QString appName();

// The menus of the bar in order: the application, File, Edit, Tools and Colors (when their
// builders are set), Image, Layer, Object, View, Window, Help.
QList<QMenu *> mainMenu();

QMenu *appMenu();
QMenu *fileMenu();
QMenu *editMenu();
QMenu *imageMenu();
QMenu *layerMenu();
QMenu *objectMenu();
QMenu *viewMenu();
QMenu *windowMenu();
QMenu *helpMenu();
QMenu *animationMenu();

QMenu *rotateFlipMenu(QObject *owner = nullptr, Responder *target = nullptr);
QMenu *adjustmentMenu(const QList<Adjustment::Kind> &kinds, const QString &title, QObject *owner = nullptr,
                      Responder *target = nullptr);
QMenu *alignMenu(QObject *owner = nullptr, Responder *target = nullptr);
QMenu *orderMenu(QObject *owner = nullptr, Responder *target = nullptr);
QMenu *backFillMenu(QObject *owner = nullptr, Responder *target = nullptr);

// The first eleven kinds (blur … vignette) and the last seven (tone … enhance).
QList<Adjustment::Kind> filterKinds();
QList<Adjustment::Kind> adjustmentKinds();

// The Tools and Colors menus (places 4 and 5 of the bar) come from the tool controls: each
// builder returns a new menu without a parent, in the main-menu form (no targets), whose
// items are command actions. Without a builder the bar has no menu there. Set them before
// the bar is built (the application's start). Returns the previous builder.
using MenuBuilder = std::function<QMenu *()>;
MenuBuilder setToolsMenuBuilder(MenuBuilder builder);
MenuBuilder setColorsMenuBuilder(MenuBuilder builder);

// A title as the user reads it ("&&" in a Qt title is one "&").
QString plainTitle(const QAction *action);

// The website shown in the Help menu (a build setting).
QString websiteHost();

} // namespace MainMenu
