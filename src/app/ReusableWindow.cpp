/*
 * Finds the editor window whose picture a new one may replace without losing work. Candidates are
 * gathered in document order, then ranked by window activation. A background open calls
 * isUntouched again once its file is read, because the window may have changed meanwhile.
 */
#include "app/ReusableWindow.h"

#include "canvas/CanvasView.h"
#include "documents/ImageDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"

bool isUntouched(const EditorWindowController &window)
{
    const ImageDocument *document = window.imageDocument();
    const CanvasView *canvas = window.canvasView();
    if (!document || !canvas)
        return false;
    // A picture still opening is on its way into the window.
    if (document->isDocumentEdited() || document->hasPendingLayer())
        return false;
    if (canvas->textEditor())
        return false;
    if (window.status().adjusting())
        return false;
    if (canvas->hasAttachedSheet())
        return false;
    if (!CanvasDrag::isNone(canvas->drag()))
        return false;
    // A missing model counts as touched, so the window is left alone.
    const CanvasModel *model = document->canvas();
    return model && !model->selection && !model->floating;
}

EditorWindowController *reusableWindow(const QList<Document *> &documents, const QList<QWidget *> &activationOrder)
{
    QList<EditorWindowController *> kept;
    for (Document *document : documents) {
        for (WindowController *controller : document->windowControllers()) {
            auto *window = qobject_cast<EditorWindowController *>(controller);
            if (window && isUntouched(*window))
                kept.append(window);
        }
    }
    // Activation order drives the outer loop: with windows A, B, C and kept C, B, the result is B.
    for (QWidget *front : activationOrder) {
        for (EditorWindowController *window : kept) {
            if (window->window() == front)
                return window;
        }
    }
    // Kept windows absent from the activation list can still be used, the first in document order.
    return kept.isEmpty() ? nullptr : kept.first();
}
