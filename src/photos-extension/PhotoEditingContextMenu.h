#pragma once

class PhotoEditingViewController;
class QMenu;

// The right-click menu of a photo editing session: undo and redo, the filters and adjustments
// that open the adjust card, and the selection commands. Made anew for each click with its
// enabled states set then; every item calls the controller while it exists.
namespace PhotoEditingContextMenu {

// The caller owns the menu.
QMenu *make(PhotoEditingViewController &controller);

} // namespace PhotoEditingContextMenu
