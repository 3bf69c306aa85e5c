/*
 * Builds the right-click menus as trees of actions, each naming its command by a selector string
 * and aimed at a responder that carries it out. What a menu holds is decided while it is built,
 * from the tool, the selected objects, the way back and the state of the video, and it is not
 * refreshed afterwards. The helpers make menus without a parent, and submenu() hands each to the
 * menu above it, so that deleting the top menu deletes its submenus. Shared submenus come from
 * MainMenu and the tool menus and are hung in the same way.
 */
#include "app/ContextMenus.h"

#include "app/AppDelegate.h"
#include "app/MainMenu.h"
#include "controls/ToolMenus.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/CropShape.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"

#include <QAction>
#include <QMenu>

namespace ContextMenus {

namespace {

// The menu has no owner yet: it must be passed to submenu() or returned to a caller who takes it,
// or it leaks.
QMenu *newMenu(const QString &title)
{
    auto *menu = new QMenu;
    // Qt reads a single "&" as the mark of a shortcut letter, so "Image & Layers" is stored as
    // "Image && Layers" to show one ampersand.
    menu->setTitle(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));  // no mnemonic
    // A QMenu hides the tooltips of its actions by default, and the Go Back and video entries rely
    // on them.
    menu->setToolTipsVisible(true);
    return menu;
}

// A command item aimed at the controller; no key.
QAction *item(QMenu *menu, const QString &title, const char *selector, EditorWindowController &controller)
{
    // The selector is plain text, so the compiler does not notice a misspelt one. The action is
    // returned so that callers can add a tooltip or data.
    QAction *action = CommandAction::make(QString::fromLatin1(selector), menu);
    action->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    CommandRouter::setTarget(action, &controller, &controller.responder());
    menu->addAction(action);
    return action;
}

// Hangs the submenu in the menu (which then owns it) under its carrier item.
void submenu(QMenu *menu, QMenu *child)
{
    // Both steps are needed: addMenu does not take ownership, and setParent without the flags
    // would strip the popup window type and turn the menu into an embedded child widget.
    child->setParent(menu, child->windowFlags());
    menu->addMenu(child);
}

void sectionHeader(QMenu *menu, const QString &title)
{
    // The title goes in unescaped, so an "&" in it would be taken as a shortcut mark.
    QAction *header = menu->addAction(title);
    header->setEnabled(false);
}

void goBackItem(QMenu *menu, EditorWindowController &controller)
{
    // The separator belongs to the entry; with nowhere to go back to, neither is added.
    if (!controller.canGoBack())
        return;
    item(menu, QStringLiteral("Go Back"), "goBack", controller)->setToolTip(controller.goBackTitle());
    menu->addSeparator();
}

bool hasSelectedObjects(const EditorWindowController &controller)
{
    // A window without a document, or a document without a canvas, counts as having nothing
    // selected.
    const ImageDocument *document = controller.imageDocument();
    const CanvasModel *model = document ? document->canvas() : nullptr;
    return model && !model->selectedObjects().isEmpty();
}

// Entries for the tool in hand, closed by a separator. A tool without entries returns from the
// default case, so that no second separator follows the caller's own.
void toolBlock(QMenu *menu, Tool tool, EditorWindowController &controller)
{
    switch (tool) {
    case Tool::eyedropper:
        item(menu, QStringLiteral("Pick Right Color Here"), "useRightColorHere", controller);
        break;
    // The same command as for the eyedropper; just the title differs here.
    case Tool::fill:
        item(menu, QStringLiteral("Fill Here with Right Color"), "useRightColorHere", controller);
        break;
    case Tool::crop: {
        item(menu, QStringLiteral("Crop Now"), "applyCrop", controller);
        QMenu *shapes = newMenu(QStringLiteral("Crop Shape"));
        // The shapes share one command, so each entry carries its shape's raw value as data to
        // tell them apart.
        for (CropShape shape : allCases<CropShape>())
            item(shapes, title(shape), "chooseCropShape", controller)->setData(rawValue(shape));
        submenu(menu, shapes);
        break;
    }
    default:
        return;
    }
    menu->addSeparator();
}

// Added by canvasContextMenu only while an object is selected, and closed by its own separator.
void objectBlock(QMenu *menu, EditorWindowController &controller)
{
    Responder *target = &controller.responder();
    submenu(menu, MainMenu::orderMenu(&controller, target));
    submenu(menu, MainMenu::alignMenu(&controller, target));
    QMenu *look = newMenu(QStringLiteral("Look"));
    item(look, QStringLiteral("Shadow"), "toggleShadow", controller);
    submenu(look, MainMenu::backFillMenu(&controller, target));
    look->addSeparator();
    item(look, QStringLiteral("Copy Style"), "copyStyle", controller);
    item(look, QStringLiteral("Paste Style"), "pasteStyle", controller);
    submenu(menu, look);
    menu->addSeparator();
}

QMenu *selectMenu(EditorWindowController &controller)
{
    QMenu *menu = newMenu(QStringLiteral("Select"));
    item(menu, QStringLiteral("Select All"), "selectAll", controller);
    item(menu, QStringLiteral("Deselect"), "deselect", controller);
    item(menu, QStringLiteral("Invert Selection"), "invertSelection", controller);
    item(menu, QStringLiteral("Select All Objects"), "selectAllObjects", controller);
    menu->addSeparator();
    item(menu, QStringLiteral("Crop to Selection"), "cropToSelection", controller);
    item(menu, QStringLiteral("Fill with Left Color"), "fillWithPrimary", controller);
    item(menu, QStringLiteral("Save as Stamp (Shape)"), "saveStampShape", controller);
    item(menu, QStringLiteral("Save as Stamp (Picture)"), "saveStampPicture", controller);
    return menu;
}

QMenu *imageAndLayersMenu(EditorWindowController &controller)
{
    Responder *target = &controller.responder();
    const QString ellipsis = QStringLiteral("\u2026");
    QMenu *menu = newMenu(QStringLiteral("Image & Layers"));
    sectionHeader(menu, QStringLiteral("Image"));
    item(menu, QStringLiteral("Move"), "startMoving", controller);
    submenu(menu, MainMenu::rotateFlipMenu(&controller, target));
    item(menu, QStringLiteral("Resize Image") + ellipsis, "resizeImage", controller);
    item(menu, QStringLiteral("Resize Canvas") + ellipsis, "resizeCanvas", controller);
    // One submenu shows two lists: the filters, a separator, then the adjustments moved over from
    // a second menu.
    QMenu *adjusting = MainMenu::adjustmentMenu(MainMenu::filterKinds(), QStringLiteral("Filters & Adjustments"),
                                                &controller, target);
    adjusting->addSeparator();
    QMenu *adjustments = MainMenu::adjustmentMenu(MainMenu::adjustmentKinds(), QString(), &controller, target);
    // actions() returns a list of its own, so taking actions out of the menu does not disturb the
    // loop.
    for (QAction *action : adjustments->actions()) {
        adjustments->removeAction(action);
        // Ownership has to move too: an action still owned by `adjustments` would be destroyed
        // with it below.
        action->setParent(adjusting);
        adjusting->addAction(action);
    }
    delete adjustments;
    submenu(menu, adjusting);
    menu->addSeparator();
    sectionHeader(menu, QStringLiteral("Layers"));
    item(menu, QStringLiteral("New Layer"), "newLayer", controller);
    item(menu, QStringLiteral("Paste as New Layer"), "pasteAsNewLayer", controller);
    // The application's setting, answered by its own commands rather than the window.
    QAction *onNewLayer = CommandAction::make(QStringLiteral("toggleAddsOnNewLayer"), menu);
    onNewLayer->setText(QStringLiteral("Add on a New Layer"));
    // Without a delegate the entry is still added, but no target is set for it here.
    if (AppDelegate *delegate = AppDelegate::shared())
        CommandRouter::setTarget(onNewLayer, delegate, &delegate->responder());
    menu->addAction(onNewLayer);
    item(menu, QStringLiteral("Copy Combined Layers"), "copyCombined", controller);
    item(menu, QStringLiteral("Combine Down"), "combineDown", controller);
    item(menu, QStringLiteral("Combine Selected"), "combineSelected", controller);
    return menu;
}

} // namespace

QMenu *canvasContextMenu(Tool tool, EditorWindowController &controller)
{
    // Comes first, so that a video gets its own menu whatever the tool is.
    if (controller.status().video())
        return videoContextMenu(controller);
    QMenu *menu = newMenu(QStringLiteral("Options"));
    goBackItem(menu, controller);
    Responder *target = &controller.responder();
    submenu(menu, makeToolsMenu(*ToolSettings::shared(), StampStore::shared(), &controller, target));
    submenu(menu, makeColorsMenu(*ToolSettings::shared(), &controller, target));
    menu->addSeparator();
    toolBlock(menu, tool, controller);
    // Asked once for this click; a later change of the selection does not alter a menu already
    // built.
    if (hasSelectedObjects(controller))
        objectBlock(menu, controller);
    item(menu, QStringLiteral("Cut"), "cut", controller);
    item(menu, QStringLiteral("Copy"), "copy", controller);
    item(menu, QStringLiteral("Paste"), "pasteHere", controller);
    item(menu, QStringLiteral("Delete"), "delete", controller);
    menu->addSeparator();
    submenu(menu, selectMenu(controller));
    submenu(menu, imageAndLayersMenu(controller));
    menu->addSeparator();
    item(menu, QStringLiteral("Share\u2026"), "share", controller);
    item(menu, QStringLiteral("Viewer Mode"), "toggleViewer", controller);
    item(menu, QStringLiteral("Full View (Tab)"), "toggleFocus", controller);
    return menu;
}

QMenu *videoContextMenu(EditorWindowController &controller)
{
    QMenu *menu = newMenu(QStringLiteral("Video"));
    goBackItem(menu, controller);
    // Read once so that the titles below agree with each other. The selectors are the same either
    // way: "videoFaster" stands behind both Fast Forward and Next Frame, and the choice between
    // them is not made here.
    const bool playing = controller.videoIsPlaying();
    // The keys in brackets are part of the title; item() sets no shortcut.
    item(menu, playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"), "videoPlayPause", controller);
    item(menu, playing ? QStringLiteral("Fast Forward (\u2192)") : QStringLiteral("Next Frame (\u2192)"), "videoFaster",
         controller)
        ->setToolTip(QStringLiteral("Playing: each time faster, 2\u00D7, 3\u00D7, 4\u00D7, 5\u00D7, 10\u00D7, 20\u00D7, "
                                    "50\u00D7, 100\u00D7. Paused: one frame on."));
    item(menu, playing ? QStringLiteral("Rewind (\u2190)") : QStringLiteral("Previous Frame (\u2190)"), "videoSlower",
         controller)
        ->setToolTip(QStringLiteral("Playing: each time faster backwards, up to 100\u00D7. Paused: one frame back."));
    menu->addSeparator();
    item(menu, QStringLiteral("Edit This Frame (Ctrl+E)"), "editThisFrame", controller)
        ->setToolTip(QStringLiteral("The frame on screen as a new picture in its own window. Save starts in the "
                                    "video's folder."));
    menu->addSeparator();
    item(menu, QStringLiteral("Next (\u2193)"), "nextPicture", controller);
    item(menu, QStringLiteral("Previous (\u2191)"), "previousPicture", controller);
    menu->addSeparator();
    item(menu, QStringLiteral("Full View (Tab)"), "toggleFocus", controller);
    return menu;
}

} // namespace ContextMenus
