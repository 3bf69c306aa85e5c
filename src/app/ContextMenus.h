#pragma once

#include "objects/Tool.h"

class EditorWindowController;
class QMenu;

// The menus of a right-click on an editor window's canvas: "Options" for a picture, "Video"
// while the window shows a video. Every command item is aimed at the window's controller and
// has no key; "Add on a New Layer" goes to the application's own commands. A menu is made
// anew for each click, without a parent; the caller owns it.
namespace ContextMenus {

QMenu *canvasContextMenu(Tool tool, EditorWindowController &controller);
QMenu *videoContextMenu(EditorWindowController &controller);

} // namespace ContextMenus
