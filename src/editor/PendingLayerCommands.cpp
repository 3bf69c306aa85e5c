/*
 * Holds two fixed sets of command names to look up while a picture is still opening. One covers
 * view, panel, setting, tool and Info commands, the other the moves between pictures. They share
 * no name, so a caller that accepts both kinds has to check both. Each set is built at its first
 * call and handed out by reference afterwards.
 */
#include "editor/PendingLayerCommands.h"

namespace PendingLayerCommands {

const QSet<QString> &allowed()
{
    // Lookup is by exact, case-sensitive name, so a new or renamed command is absent until it is
    // entered here. Enter it only if it reads nothing of the picture.
    static const QSet<QString> actions{
        // View and panels.
        QStringLiteral("toggleSidePanel"), QStringLiteral("toggleToolBar"), QStringLiteral("toggleAutoHide"),
        QStringLiteral("toggleFocus"), QStringLiteral("toggleFullViewOnStart"), QStringLiteral("choosePanelSide"),
        QStringLiteral("toggleSnaps"), QStringLiteral("toggleFullScreenFocus"), QStringLiteral("toggleMaximize"),
        QStringLiteral("zoomIn"), QStringLiteral("zoomOut"), QStringLiteral("actualSize"), QStringLiteral("fitNow"),
        QStringLiteral("toggleZoomToFit"), QStringLiteral("toggleShrinkToFit"), QStringLiteral("toggleGrid"),
        // Settings that change no picture.
        QStringLiteral("toggleStartInViewer"), QStringLiteral("toggleReverseBrowsing"), QStringLiteral("toggleKeepObjects"),
        QStringLiteral("toggleStripOnSave"), QStringLiteral("toggleShadow"),
        // Tools and colours.
        QStringLiteral("chooseTool"), QStringLiteral("chooseSize"), QStringLiteral("chooseShapeStyle"),
        QStringLiteral("chooseLeftColor"), QStringLiteral("chooseRightColor"), QStringLiteral("swapColors"),
        QStringLiteral("resetColors"), QStringLiteral("chooseBackStyle"), QStringLiteral("chooseCropShape"),
        QStringLiteral("chooseStamp"),
        // The Info tab, which shows the facts of the file's header meanwhile.
        QStringLiteral("showMetadata"),
    };
    return actions;
}

const QSet<QString> &steps()
{
    static const QSet<QString> actions{QStringLiteral("nextPicture"), QStringLiteral("previousPicture"),
                                       QStringLiteral("firstPicture"), QStringLiteral("lastPicture")};
    return actions;
}

} // namespace PendingLayerCommands
