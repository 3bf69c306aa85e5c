// The editor window's commands by selector, for the menus, the context menu and the controls.
#include "editor/EditorWindowController.h"

#include <QAction>

// Runs the editor window's commands by name. The table pairs selector strings with pointers to
// member functions that take the sending QAction; perform() settles which name is meant, looks it
// up and calls the method on this window. The table holds pointers to members and no window, so a
// single copy serves every controller. A new command needs an entry here besides its method, or
// perform() answers false for its name.
const QHash<QString, EditorWindowController::Action> &EditorWindowController::actions()
{
    using C = EditorWindowController;
    // Built on the first call and constant from then on, so the reference handed out stays valid.
    // Keys are matched exactly, case included. A key written twice would keep just the later
    // entry. The key "delete" leads to deleteSelected because delete is a reserved word in C++ and
    // cannot name a method.
    static const QHash<QString, Action> table{
        {QStringLiteral("toggleSidePanel"), &C::toggleSidePanel},
        {QStringLiteral("toggleToolBar"), &C::toggleToolBar},
        {QStringLiteral("toggleAutoHide"), &C::toggleAutoHide},
        {QStringLiteral("toggleFocus"), &C::toggleFocus},
        {QStringLiteral("toggleFullViewOnStart"), &C::toggleFullViewOnStart},
        {QStringLiteral("choosePanelSide"), &C::choosePanelSide},
        {QStringLiteral("toggleSnaps"), &C::toggleSnaps},
        {QStringLiteral("toggleFullScreenFocus"), &C::toggleFullScreenFocus},
        {QStringLiteral("toggleMaximize"), &C::toggleMaximize},
        {QStringLiteral("zoomIn"), &C::zoomIn},
        {QStringLiteral("zoomOut"), &C::zoomOut},
        {QStringLiteral("actualSize"), &C::actualSize},
        {QStringLiteral("fitNow"), &C::fitNow},
        {QStringLiteral("toggleZoomToFit"), &C::toggleZoomToFit},
        {QStringLiteral("toggleShrinkToFit"), &C::toggleShrinkToFit},
        {QStringLiteral("toggleGrid"), &C::toggleGrid},
        {QStringLiteral("toggleViewer"), &C::toggleViewer},
        {QStringLiteral("toggleStartInViewer"), &C::toggleStartInViewer},
        {QStringLiteral("toggleReverseBrowsing"), &C::toggleReverseBrowsing},
        {QStringLiteral("nextPicture"), &C::nextPicture},
        {QStringLiteral("previousPicture"), &C::previousPicture},
        {QStringLiteral("firstPicture"), &C::firstPicture},
        {QStringLiteral("lastPicture"), &C::lastPicture},
        {QStringLiteral("goBack"), &C::goBack},
        {QStringLiteral("videoPlayPause"), &C::videoPlayPause},
        {QStringLiteral("videoFaster"), &C::videoFaster},
        {QStringLiteral("videoSlower"), &C::videoSlower},
        {QStringLiteral("editThisFrame"), &C::editThisFrame},
        // Clipboard and selection
        {QStringLiteral("copy"), &C::copy},
        {QStringLiteral("copyCombined"), &C::copyCombined},
        {QStringLiteral("cut"), &C::cut},
        {QStringLiteral("paste"), &C::paste},
        {QStringLiteral("pasteAsNewLayer"), &C::pasteAsNewLayer},
        {QStringLiteral("pasteHere"), &C::pasteHere},
        {QStringLiteral("delete"), &C::deleteSelected},
        {QStringLiteral("selectAll"), &C::selectAll},
        {QStringLiteral("deselect"), &C::deselect},
        {QStringLiteral("invertSelection"), &C::invertSelection},
        {QStringLiteral("startMoving"), &C::startMoving},
        // The picture
        {QStringLiteral("fillWithPrimary"), &C::fillWithPrimary},
        {QStringLiteral("fillWithSecondary"), &C::fillWithSecondary},
        {QStringLiteral("cropToSelection"), &C::cropToSelection},
        {QStringLiteral("resizeImage"), &C::resizeImage},
        {QStringLiteral("rescale"), &C::rescale},
        {QStringLiteral("resizeCanvas"), &C::resizeCanvas},
        {QStringLiteral("rotateCW"), &C::rotateCW},
        {QStringLiteral("rotateCCW"), &C::rotateCCW},
        {QStringLiteral("rotate180"), &C::rotate180},
        {QStringLiteral("flipHorizontal"), &C::flipHorizontal},
        {QStringLiteral("flipVertical"), &C::flipVertical},
        {QStringLiteral("invertColors"), &C::invertColors},
        {QStringLiteral("grayscale"), &C::grayscale},
        {QStringLiteral("adjustColors"), &C::adjustColors},
        {QStringLiteral("showFilter"), &C::showFilter},
    };
    return table;
}

// The result tells whether the name was known, not whether the command changed something: "copy"
// without a document still gives true. The sender is passed on as it came, null included, so a
// command that uses it has to check it.
bool EditorWindowController::perform(const QString &selector, QAction *sender)
{
    // The object name stands in only when the selector is empty and there is a sender. An empty
    // selector from an action named "zoomIn" runs zoomIn, while "zoomOut" from that same action
    // runs zoomOut. With neither, the name stays empty and finds no entry.
    const QString name = selector.isEmpty() && sender ? sender->objectName() : selector;
    const auto it = actions().constFind(name);
    if (it == actions().constEnd())
        return false;
    (this->*it.value())(sender);
    return true;
}
