// The editor window's commands by selector, for the menus, the context menu and the controls.
#include "editor/EditorWindowController.h"

#include <QAction>

const QHash<QString, EditorWindowController::Action> &EditorWindowController::actions()
{
    using C = EditorWindowController;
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
    };
    return table;
}

bool EditorWindowController::perform(const QString &selector, QAction *sender)
{
    const QString name = selector.isEmpty() && sender ? sender->objectName() : selector;
    const auto it = actions().constFind(name);
    if (it == actions().constEnd())
        return false;
    (this->*it.value())(sender);
    return true;
}
