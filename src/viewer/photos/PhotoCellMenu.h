#pragma once

#include <QString>

class QMenu;
class QWidget;

// The right-click menu of a Photos Library grid cell, for the photo it shows.
namespace PhotoCellMenu {

// A new menu (the caller pops it up and deletes it) with the photo's commands:
// "Revert to Original", enabled while the photo has an edited version, which puts the
// original back as the photo's picture, and "Edit in Kolvane Photos", enabled for a picture the
// library lets an editor change, which opens it in a session of its own. `window` is where a
// failure's alert goes.
QMenu *build(const QString &assetId, QWidget *window);

// Puts the original back on a worker; a failure is presented on the main thread.
void revertToOriginal(const QString &assetId, QWidget *window);

} // namespace PhotoCellMenu
