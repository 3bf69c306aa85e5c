/*
 * Builds a fresh popup menu whose items call back into the controller. Plain commands go through a
 * member function pointer, while the filter and adjustment items share one handler and tell it
 * their kind through the action's data. Enabled states are read from the undo stack and the model
 * while the menu is built and are not updated later, so a menu should not be kept across edits.
 */
#include "photos-extension/PhotoEditingContextMenu.h"

#include "model/Adjustment.h"
#include "model/CanvasModel.h"
#include "photos-extension/PhotoEditingViewController.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <functional>

namespace {

// Titles are text: Qt would read a single "&" (as in "Brightness & Contrast") as a mnemonic mark.
QString menuText(const QString &title)
{
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The controller is the connection's context, so Qt drops the connection when it is destroyed. The
// menu owns the returned action.
QAction *addCommand(QMenu &menu, const QString &title, PhotoEditingViewController &controller,
                    void (PhotoEditingViewController::*command)(), bool enabled)
{
    QAction *item = menu.addAction(menuText(title));
    const QPointer<PhotoEditingViewController> target(&controller);
    QObject::connect(item, &QAction::triggered, &controller, [target, command] {
        if (target)
            std::invoke(command, *target);
    });
    item->setEnabled(enabled);
    return item;
}

// One item per kind, titled "<title>…", carrying the kind's raw value for openFilter.
QMenu *kindMenu(QMenu &parent, const QString &title, const QList<Adjustment::Kind> &kinds,
                PhotoEditingViewController &controller)
{
    QMenu *submenu = parent.addMenu(menuText(title));
    const QPointer<PhotoEditingViewController> target(&controller);
    for (Adjustment::Kind kind : kinds) {
        QAction *item = submenu->addAction(menuText(::title(kind) + QStringLiteral("…")));
        // Capturing the bare item is sound because the closure belongs to that item's own signal
        // and goes with it.
        QObject::connect(item, &QAction::triggered, &controller, [target, item] {
            if (target)
                target->openFilter(item);
        });
        // openFilter ignores data that is not a QString, so the raw value has to stay a string.
        item->setData(rawValue(kind));
        item->setEnabled(true);
    }
    return submenu;
}

} // namespace

namespace PhotoEditingContextMenu {

QMenu *make(PhotoEditingViewController &controller)
{
    using Kind = Adjustment::Kind;
    // Made without a parent, so nothing deletes it until the caller does.
    auto *menu = new QMenu;
    const UndoManager &undo = controller.undo();
    addCommand(*menu, QStringLiteral("Undo"), controller, &PhotoEditingViewController::undoEdit, undo.canUndo());
    addCommand(*menu, QStringLiteral("Redo"), controller, &PhotoEditingViewController::redoEdit, undo.canRedo());
    menu->addSeparator();
    kindMenu(*menu, QStringLiteral("Filters"),
             {Kind::blur, Kind::motionBlur, Kind::pixelate, Kind::noise, Kind::sharpen, Kind::invert, Kind::grayscale,
              Kind::sepia, Kind::threshold, Kind::posterize, Kind::vignette},
             controller);
    kindMenu(*menu, QStringLiteral("Adjustments"),
             {Kind::tone, Kind::levels, Kind::hue, Kind::warmth, Kind::exposure, Kind::vibrance, Kind::enhance},
             controller);
    menu->addSeparator();
    addCommand(*menu, QStringLiteral("Select All"), controller, &PhotoEditingViewController::selectEverything, true);
    addCommand(*menu, QStringLiteral("Invert Selection"), controller, &PhotoEditingViewController::invertSelection,
               true);
    const CanvasModel *model = controller.model();
    // There is no model before the session starts, which leaves the item disabled. A floating
    // piece counts as something to deselect even without a selection.
    addCommand(*menu, QStringLiteral("Deselect"), controller, &PhotoEditingViewController::deselect,
               model && (model->selection || model->floating));
    return menu;
}

} // namespace PhotoEditingContextMenu
