#pragma once

#include "documents/WindowController.h"

#include <QString>

// What an image document asks of its editor windows. The editor window's controller derives
// from this and fills it in; the document layer knows nothing more of it.
class EditorWindowControllerBase : public WindowController {
    Q_OBJECT

public:
    using WindowController::WindowController;

    // The canvas view stops animation playback.
    virtual void stopPlaying() = 0;
    // The window's editor status: a live filter or adjustment preview is open.
    virtual void setAdjusting(bool adjusting) = 0;
    // The window's editor status: viewer mode.
    virtual bool isViewing() const = 0;
    // A transient hint in the window (the editor status's note).
    virtual void setNote(const QString &note) = 0;
    // Builds the window content again for the document's (new) canvas model.
    virtual void setUpContent() = 0;
    // Fits the rebuilt canvas to the window: the status's fits-window flag set, the canvas
    // view's fit-both-ways flag cleared, then the canvas view's fit to the window.
    virtual void refitAfterRebuild() = 0;
    // Switches viewer mode on or off.
    virtual void setViewerMode(bool viewing) = 0;
};
