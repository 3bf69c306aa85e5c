#pragma once

#include <QSet>
#include <QString>

// The window's commands while its picture is still opening (ImageDocument::hasPendingLayer):
// only those that read nothing of the picture (the view, the panels, the choice of tool and
// colours, the Info tab), as the picture shown is a stand-in for the layer still being read.
namespace PendingLayerCommands {

// The commands (selectors without their colon) that stay available meanwhile.
const QSet<QString> &allowed();
// Those that also stay while the picture stepped to in viewer mode is still opening: the steps,
// which call its read off for the next picture's.
const QSet<QString> &steps();

} // namespace PendingLayerCommands
