#pragma once

#include "platform/photoediting/PhotoEditingController.h"

#include <QtPlugin>

#include <memory>

#define KOLVANE_PHOTO_EDITING_EXTENSION_IID "com.lowmarsh.kolvane.PhotoEditingExtension/1"

// The root object of a photo editing module: it makes the controllers the host drives and,
// before the host exits, lets the module's background work end.
class PhotoEditingExtension {
public:
    virtual ~PhotoEditingExtension() = default;

    // Null when the module can't make an editor (for instance when its own settings could not
    // be set apart from the program's).
    virtual std::unique_ptr<PhotoEditingController> makeController() = 0;

    // Waits up to the timeout for the module's queued work; true when all of it ended.
    virtual bool waitForBackgroundWork(int timeoutMs) = 0;
};

Q_DECLARE_INTERFACE(PhotoEditingExtension, KOLVANE_PHOTO_EDITING_EXTENSION_IID)
