#pragma once

#include "objects/Tool.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

class Responder;
class StampStore;
class ToolSettings;

// The Tools and Colors menus of the menu bar and of the canvas's context menu. Every item only
// sends a command with its argument (a tag or a represented object); the window's validation
// ticks and enables the single items. The menu bar's copies have no target, so their commands
// travel to the key window; a context menu's copies are aimed at one window's responder (held
// weakly, through its owner). No item has a key.

struct MenuToolGroup {
    QString title;
    QString symbol;
    QList<Tool> tools;
};
// "Select & Crop", "Brushes", "Shapes" and "Text & Markup": the first four groups of the deck.
const QList<MenuToolGroup> &menuToolGroups();
// The tools of the deck in none of the four groups (the colour picker, zoom and hand).
const QList<Tool> &menuRemainingTools();
// The sizes of the Size submenu, in points.
const QList<int> &menuSizes();

struct MenuColor {
    QString title;
    QColor color;
    QString hex;  // the colour string the command carries
};
// The fifteen named colours of Left Color and Right Color.
const QList<MenuColor> &menuColors();

// A 14 × 14 swatch: the colour's circle inset by 1, stroked in the secondary label colour,
// dashed where the colour is fully transparent.
QIcon swatchIcon(const QColor &color);

// The menus; the caller owns them. With an owner and its responder every item is aimed there.
QMenu *makeToolsMenu(ToolSettings &settings, StampStore &store, QObject *owner = nullptr, Responder *target = nullptr);
QMenu *makeColorsMenu(ToolSettings &settings, QObject *owner = nullptr, Responder *target = nullptr);

// "Stamps": the user's stamps, the presets and Stamp from File…, refilled from the store each
// time it is about to show, before the window validates its items.
class StampMenu : public QMenu {
    Q_OBJECT

public:
    StampMenu(StampStore &store, QObject *owner, Responder *target, QWidget *parent = nullptr);

    void refill();

private:
    StampStore &m_store;
    QPointer<QObject> m_owner;
    Responder *m_target;
};

// Ticks the group item of the Tools menu whose submenu holds the current tool, each time the
// menu is about to show. Items whose submenus hold no tool are left alone.
class ToolGroupMarks : public QObject {
    Q_OBJECT

public:
    static ToolGroupMarks &shared();
    // Follows the menu's openings with the settings' current tool.
    void watch(QMenu *menu, ToolSettings &settings);
    // One pass: the group items of `menu` for the tool's raw value.
    static void mark(QMenu *menu, Tool current);

private:
    ToolGroupMarks() = default;
};
