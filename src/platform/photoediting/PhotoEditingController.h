#pragma once

#include "platform/photos/PhotoEditing.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What a photo editing host asks of the editor it loaded: one member per message of the
// session (view, undo state, start, finish, cancel and the Edit menu's commands). Only values
// cross it, so the host and the editor each keep their own settings, queues and singletons.
class PhotoEditingController {
public:
    using FinishCompletion = std::function<void(std::optional<PhotoEditingOutput>)>;

    virtual ~PhotoEditingController() = default;

    // The editor's view, made at the first call: a plain 1100 × 760 widget the host places.
    virtual QWidget *view() = 0;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual QString undoActionName() const = 0;
    virtual QString redoActionName() const = 0;

    // Whether the editor can take up its own earlier edit from the adjustment data instead of
    // the rendered photo.
    virtual bool canHandleAdjustmentData(const PhotoAdjustmentData &data) const = 0;

    // Opens the photo; the placeholder (possibly null) stands in when the full-size file can't
    // be read.
    virtual void startContentEditing(const PhotoEditingInput &input, const QImage &placeholder) = 0;

    // Renders the edit. The completion may run on any thread, with no output when there is
    // nothing to hand back or the render failed.
    virtual void finishContentEditing(FinishCompletion completion) = 0;

    virtual bool shouldShowCancelConfirmation() const = 0;
    virtual void cancelContentEditing() = 0;

    virtual void undoEdit() = 0;
    virtual void redoEdit() = 0;
    virtual void selectEverything() = 0;
    virtual void invertSelection() = 0;
    virtual void deselect() = 0;
};
