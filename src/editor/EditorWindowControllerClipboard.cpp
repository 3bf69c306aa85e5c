// The clipboard and selection commands: copy, cut, the three pastes with the question about a
// picture larger than the canvas, delete, the selection commands and Move Selection.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "canvas/CenteringClipView.h"
#include "platform/beep/SystemBeep.h"
#include "documents/BackgroundReading.h"
#include "documents/DocumentController.h"
#include "documents/Prompter.h"
#include "editor/Pasteboard.h"
#include "model/CanvasModel.h"
#include "model/Selection.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Text being typed on the canvas becomes an object first.
void commitText(CanvasView *canvas)
{
    if (canvas)
        canvas->commitText();
}

} // namespace

// ---- Copy and cut --------------------------------------------------------------------------

void EditorWindowController::copy(QAction *)
{
    copySelection(false);
}

void EditorWindowController::copyCombined(QAction *)
{
    copySelection(true);
}

// Typed text is committed first so that it is part of the model when the image is made. A null
// image leaves the clipboard as it was.
void EditorWindowController::copySelection(bool combined)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    commitText(m_canvasView);
    const QImage image = document->canvas()->selectionImage(combined);
    if (!image.isNull())
        copyImageToPasteboard(image);
}

void EditorWindowController::cut(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    commitText(m_canvasView);
    CanvasModel &model = *document->canvas();
    // Tested after the commit, which can change what the model holds. Unlike copy, cut needs a
    // selection, a floating part or a selected object before it goes on.
    if (!model.selection && !model.floating && !model.selectedObject())
        return;
    // The image is made before anything is removed, and a null one ends the command, so nothing is
    // deleted that did not go to the clipboard.
    const QImage image = model.selectionImage(false);
    if (image.isNull())
        return;
    copyImageToPasteboard(image);
    model.deleteSelection(QStringLiteral("Cut"));
}

// ---- Paste ---------------------------------------------------------------------------------

void EditorWindowController::paste(QAction *)
{
    pasteImage(false, std::nullopt, true);
}

void EditorWindowController::pasteAsNewLayer(QAction *)
{
    pasteImage(true, std::nullopt, true);
}

void EditorWindowController::pasteHere(QAction *)
{
    pasteImage(false, m_menuPoint, false);
}

void EditorWindowController::useRightColorHere(QAction *)
{
    if (m_canvasView)
        m_canvasView->useRightColorHere(m_menuPoint);
}

// The common path of the pastes. paste() and pasteAsNewLayer() give no point and ask for the
// visible top left; pasteHere() gives the menu's point, on which the picture is centred. The
// choice travels unchanged through the decoding and the question to placePastedImage().
void EditorWindowController::pasteImage(bool asNewLayer, std::optional<QPointF> point, bool atVisibleTopLeft)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    commitText(m_canvasView);
    const DocumentController *controller = document->documentController();
    // Without a controller that reads in the background the picture is decoded right here, before
    // the method returns.
    if (!controller || !controller->readsInBackground()) {
        pastePicture(imageFromPasteboard(), asNewLayer, point, atVisibleTopLeft);
        return;
    }
    // Decoded on a worker, as files are: the window never waits for a decoder helper.
    const QPointer<EditorWindowController> self(this);
    // The clipboard's data is fetched while the capture is built, still on the calling thread, as
    // Qt's clipboard belongs to the GUI thread; the worker gets only the candidates to decode. The
    // outer optional is empty when the reading was called off, which ends silently. The inner one
    // is empty when no picture came out, and pastePicture() beeps.
    readInBackground<std::optional<QImage>>(
        this, pasteProgressText(), [candidates = pasteboardPictureData()] { return decodeFirstPicture(candidates); },
        [self, asNewLayer, point, atVisibleTopLeft](std::optional<std::optional<QImage>> image) {
            if (self && image)  // not closed, not called off
                self->pastePicture(*image, asNewLayer, point, atVisibleTopLeft);
        });
}

QString EditorWindowController::pasteProgressText()
{
    return QStringLiteral("Reading the picture on the clipboard…");
}

void EditorWindowController::pastePicture(const std::optional<QImage> &image, bool asNewLayer,
                                          std::optional<QPointF> point, bool atVisibleTopLeft)
{
    // Looked up again because the decoding may have ended long after the command, when the
    // document can be gone.
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    if (!image) {
        systemBeep();
        return;
    }
    const CanvasModel &model = *document->canvas();
    // One side being larger is enough: on an 800 × 600 canvas a 1000 × 400 picture asks, an 800 ×
    // 600 one does not. With a selection, or a floating part that is not a whole layer, the paste
    // goes ahead without the question.
    const bool asksFirst = !model.selection && (!model.floating || model.floating->isWholeLayer)
                           && (image->width() > model.width || image->height() > model.height);
    if (!asksFirst) {
        placePastedImage(*image, point, atVisibleTopLeft, asNewLayer);
        return;
    }
    const QPointer<EditorWindowController> self(this);
    // The continuation holds its own copy of the picture, so it does not depend on the caller's
    // reference.
    askToEnlargeCanvas(*image, [self, picture = *image, point, atVisibleTopLeft, asNewLayer] {
        if (self)
            self->placePastedImage(picture, point, atVisibleTopLeft, asNewLayer);
    });
}

// Finds the lower left corner of the picture in canvas pixels, with y counted upwards, and pastes
// there. The starting values put it at the canvas's top left: 200 px high on a 600 px canvas gives
// y = 400. They stand when the visible area is asked for but there is no clip view.
void EditorWindowController::placePastedImage(const QImage &image, std::optional<QPointF> point,
                                              bool atVisibleTopLeft, bool asNewLayer)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    CanvasModel &model = *document->canvas();
    const double w = image.width(), h = image.height();
    const double W = model.width, H = model.height;
    double x = 0;
    double y = std::max(0.0, H - h);
    if (atVisibleTopLeft) {
        if (CanvasView *canvas = m_canvasView; canvas && canvas->clipView()) {
            // The visible part of the view (y up), turned into canvas pixels with the view's own
            // mapping.
            QRectF visible = canvas->clipView()->bounds().intersected(QRectF(QPointF(0, 0), canvas->frameSize()));
            // When the clip view shows nothing of the canvas view the intersection is empty, and
            // the whole clip area is used instead.
            if (visible.isEmpty())
                visible = canvas->clipView()->bounds();
            const double zoom = canvas->zoom();
            const double pad = canvas->pad();
            const CanvasView::Overhang &overhang = canvas->overhang();
            // Undoes the view's mapping: take off the padding and the scaled overhang, then divide
            // by the zoom. With a zoom of 2, a padding of 20 and no overhang, a visible left edge
            // at 120 is canvas pixel 50.
            const double left = std::floor((visible.left() - (pad + overhang.left * zoom)) / zoom);
            // As y runs upwards, QRectF's bottom(), the larger y, is the upper edge on screen. It
            // is capped at the canvas height so that the picture does not start above the canvas.
            const double top = std::min(std::floor((visible.bottom() - (pad + overhang.bottom * zoom)) / zoom), H);
            // Pulled left until the picture fits: a width of 200 on an 800 px canvas with the view
            // starting at 700 gives 600. A picture wider than the canvas starts at 0.
            x = std::max(0.0, std::min(W - w, left));
            // A picture taller than the canvas keeps its top on the top of the visible area.
            y = H >= h ? std::max(0.0, top - h) : top - h;
        }
    } else {
        const QPointF p = point.value_or(QPointF());
        // Centred on the point, then held inside the canvas: at 750 on an 800 px canvas a 200 px
        // picture would start at 650 and is moved to 600. One larger than the canvas has an upper
        // limit of 0 and starts there.
        x = std::min(std::max(0.0, W - w), std::max(0.0, Rounding::roundHalfAway(p.x() - w * 0.5)));
        y = std::min(std::max(0.0, H - h), std::max(0.0, Rounding::roundHalfAway(p.y() - h * 0.5)));
    }
    model.paste(image, asNewLayer, x, y);
    ToolSettings::shared()->setTool(Tool::move);
    // The layer made for the paste carries the serial of the tool use that follows.
    model.renewAddsLayer();
}

// Runs the continuation for the first two answers only. Cancel, no answer, or a window that went
// away meanwhile drops the paste.
void EditorWindowController::askToEnlargeCanvas(const QImage &image, const std::function<void()> &continuation)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    const CanvasModel &before = *document->canvas();
    // The larger value is taken for each side on its own, so the canvas never shrinks: 800 × 600
    // with a 1000 × 400 picture becomes 1000 × 600.
    const qint64 width = std::max<qint64>(image.width(), before.width);
    const qint64 height = std::max<qint64>(image.height(), before.height);

    Alert alert;
    alert.message = QStringLiteral("The pasted image is larger than the canvas.");
    alert.informativeText = QStringLiteral("Do you want to enlarge the canvas to %1 × %2 px? With Keep Canvas Size "
                                           "the parts outside stay, dimmed, while you move or resize the pasted image, "
                                           "and are cut off when you put it down.")
                                .arg(width)
                                .arg(height);
    // The answer is an index into this list, and the tests for 0 and 1 below depend on the order.
    alert.buttons = {QStringLiteral("Enlarge Canvas"), QStringLiteral("Keep Canvas Size"), QStringLiteral("Cancel")};
    alert.window = window();
    const QPointer<EditorWindowController> self(this);
    const std::optional<int> answer = Prompter::shared().run(alert).button;
    // The question ran its own event loop: the window or its document may be gone by now.
    if (!self || !self->m_imageDocument)
        return;
    // Fetched anew: the model read before the question may not be the one in place after it.
    CanvasModel &model = *self->m_imageDocument->canvas();
    if (answer == 0) {
        // The model refuses a size past its limits without a word; the user asked for the
        // larger canvas, so the picture must not overhang a canvas that stayed small.
        if (!model.allowsSize(width, height)) {
            systemBeep();
            return;
        }
        // The resize has to come before the continuation, which reads the canvas size to place the
        // picture. The sizes are narrowed to int only after allowsSize() has accepted them.
        model.resizeCanvas(int(width), int(height), CanvasAnchor::topLeft, std::nullopt);
        continuation();
    } else if (answer == 1) {
        continuation();
    }
}

// ---- Delete and the selection --------------------------------------------------------------

void EditorWindowController::deleteSelected(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    CanvasModel &model = *document->canvas();
    // The same condition as in cut(): with nothing selected or floating the model is not asked to
    // delete.
    if (!model.floating && !model.selection && !model.selectedObject())
        return;
    model.deleteSelection(QStringLiteral("Delete"));
}

void EditorWindowController::selectAll(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    commitText(m_canvasView);
    CanvasModel &model = *document->canvas();
    QPainterPath whole;
    whole.addRect(QRectF(0, 0, model.width, model.height));
    // The rectangle covers the canvas exactly and replaces the selection there was. If no
    // selection can be made from it, the old one stays.
    if (const std::optional<Selection> all = Selection::fromPath(whole, false, model.width, model.height))
        model.applySelection(*all, SelectionMode::replace, QStringLiteral("Select All"));
}

void EditorWindowController::deselect(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->deselect();
}

void EditorWindowController::invertSelection(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->invertSelection();
}

void EditorWindowController::startMoving(QAction *)
{
    // Tested before the tool is touched, so without a document the shared tool setting keeps its
    // value.
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // The tool changes even when a floating selection is already there to move.
    ToolSettings::shared()->setTool(Tool::move);
    document->canvas()->startMovingSelection();
}
