/*
 * Runs one editing session from the photo handed in to the rendered output. Starting makes a
 * model, retires the tree of an earlier start and builds canvas, scroll view and workbench around
 * the new model; the workbench reaches back through the closures of makeActions. Edits go to the
 * model, which records them on the controller's undo stack and reports them through onEdit.
 * Finishing settles pending work, takes a snapshot and renders it on a worker. Widgets read the
 * model by reference, so throughout the code a tree has to be gone before its model is freed.
 */
#include "photos-extension/PhotoEditingViewController.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "files/PhotosLibrary.h"
#include "model/CanvasModel.h"
#include "model/Selection.h"
#include "model/SelectionMode.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "photos-extension/PhotoEditingContextMenu.h"
#include "photos-extension/StartingModel.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QVBoxLayout>

PhotoEditingViewController::PhotoEditingViewController(QObject *parent)
    : QObject(parent),
      m_status(std::make_unique<EditorStatus>()),
      m_metadata(std::make_unique<MetadataStore>()),
      m_undo(std::make_unique<UndoManager>())
{
    // No level limit: only the cost budget the undo manager starts with bounds the stack.
    m_metadata->undoManager = m_undo.get();
}

PhotoEditingViewController::~PhotoEditingViewController()
{
    // The tree (the canvas view with it) reads the model and the status: it goes first.
    if (m_canvasView)
        m_canvasView->retire();
    // The pointers become null when the host has already deleted the widgets, and deleting null
    // does nothing, so this also suits a session that never started.
    delete m_workbench.data();
    // With it go the trees of earlier starts, then the models they read.
    delete m_view.data();
    // Trees waiting for deleteLater are still children of the view deleted above, so no widget
    // reads these models any more.
    m_retired.clear();
    m_model.reset();
}

CanvasView *PhotoEditingViewController::canvasView() const
{
    return m_canvasView;
}

Workbench *PhotoEditingViewController::workbench() const
{
    return m_workbench;
}

CanvasScrollView *PhotoEditingViewController::scrollView() const
{
    return m_scrollView;
}

// ---- The session's messages -------------------------------------------------------------------

QWidget *PhotoEditingViewController::view()
{
    // Made on the first call and kept. If the host deletes the widget, the QPointer turns null and
    // the next call makes a new, empty one.
    if (!m_view) {
        auto *view = new QWidget;
        view->setGeometry(0, 0, viewWidth, viewHeight);
        // The canvas, its popovers and the adjust card's shortcuts take this for their window.
        view->setProperty(CanvasView::editorWindowProperty, true);
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_view = view;
    }
    return m_view;
}

bool PhotoEditingViewController::canUndo() const
{
    return m_undo->canUndo();
}

bool PhotoEditingViewController::canRedo() const
{
    return m_undo->canRedo();
}

QString PhotoEditingViewController::undoActionName() const
{
    return m_undo->undoActionName();
}

QString PhotoEditingViewController::redoActionName() const
{
    return m_undo->redoActionName();
}

bool PhotoEditingViewController::canHandleAdjustmentData(const PhotoAdjustmentData &) const
{
    // Earlier edits are never taken up again: the editor always starts from the rendered photo.
    return false;
}

void PhotoEditingViewController::startContentEditing(const PhotoEditingInput &input, const QImage &placeholder)
{
    m_input = input;
    std::unique_ptr<CanvasModel> model = StartingModel::make(input, placeholder);
    ToolSettings *settings = ToolSettings::shared();
    // The tool lives in shared settings and may carry over from earlier use. The hand and the
    // selection tools give way to the brush; other tools stay as they are.
    if (const Tool tool = settings->tool(); tool == Tool::hand || isSelection(tool))
        settings->setTool(Tool::brush);
    buildEditor(std::move(model));
}

void PhotoEditingViewController::finishContentEditing(FinishCompletion completion)
{
    // Without a started session the completion is called right here, on the calling thread;
    // otherwise it runs on the worker.
    if (!m_input || !m_model) {
        completion(std::nullopt);
        return;
    }
    // What shows on the canvas is what is rendered: a previewed adjustment is dropped, typed
    // text and the floating selection become part of the picture.
    if (m_status->adjusting())
        endAdjusting(std::nullopt, true);
    if (m_canvasView)
        m_canvasView->commitText();
    if (m_model->floating)
        m_model->commitFloating();
    // Taken on the calling thread after the steps above, so the worker does not touch the model.
    // The closure holds its own copy of the input and no pointer to the controller, which may
    // therefore go while the rendering runs.
    CanvasSnapshot picture = m_model->snapshot();
    Dispatch::async(Dispatch::Priority::userInitiated,
                    [input = *m_input, picture = std::move(picture), completion = std::move(completion)] {
                        Result<PhotoEditingOutput> output =
                            PhotosLibrary::makeEditingOutput(input, picture, std::nullopt);
                        // The reason of a failure is dropped here: the host sees just an empty
                        // result.
                        if (output)
                            completion(std::move(*output));
                        else
                            completion(std::nullopt);
                    });
}

bool PhotoEditingViewController::shouldShowCancelConfirmation() const
{
    return m_edited;
}

void PhotoEditingViewController::cancelContentEditing()
{
    // Previews are cleared, but adjustments already applied stay in the model. The empty value
    // passed to onDisplay follows the clearing, so whatever redraws in answer finds no preview
    // left.
    if (m_model) {
        // Both kinds of live preview: of the layers, and of a floating selection.
        m_model->adjustPreviews.clear();
        m_model->adjustFloatingPreview.reset();
        if (m_model->onDisplay)
            m_model->onDisplay(std::nullopt);
    }
    m_undo->removeAllActions();
}

void PhotoEditingViewController::undoEdit()
{
    // The card closes unapplied before the step is undone on the picture as it was.
    endAdjusting(std::nullopt, true);
    m_undo->undo();
}

void PhotoEditingViewController::redoEdit()
{
    m_undo->redo();
}

void PhotoEditingViewController::selectEverything()
{
    if (!m_model)
        return;
    const double w = m_model->width;
    const double h = m_model->height;
    QPainterPath path;
    path.addRect(0, 0, w, h);
    // A path that yields no selection leaves the current one untouched.
    if (const std::optional<Selection> all = Selection::fromPath(path, false, w, h))
        m_model->applySelection(*all, SelectionMode::replace, QStringLiteral("Select All"));
}

void PhotoEditingViewController::invertSelection()
{
    if (m_model)
        m_model->invertSelection();
}

void PhotoEditingViewController::deselect()
{
    if (m_model)
        m_model->deselect();
}

void PhotoEditingViewController::openFilter(const QAction *sender)
{
    // The data must hold a kind's raw value as a string, as the context menu sets it. Anything
    // else, an unknown name included, is ignored before the canvas is touched.
    if (!sender || !m_model || sender->data().typeId() != QMetaType::QString)
        return;
    const std::optional<Adjustment::Kind> kind = fromRawValue<Adjustment::Kind>(sender->data().toString());
    if (!kind)
        return;
    // Typed text is committed while its object is still selected; the selections are cleared after
    // that.
    if (m_canvasView)
        m_canvasView->commitText();
    m_model->dropSelection();
    m_model->setSelectedObjectID(std::nullopt);
    // The kind is set before the card opens, so whatever reacts to the opening already finds the
    // right one.
    m_status->setFilterKind(*kind);
    m_status->setAdjusting(true);
}

// ---- Adjusting and the menu ------------------------------------------------------------------

void PhotoEditingViewController::endAdjusting(const std::optional<Adjustment> &adjustment, bool final)
{
    // Messages that arrive once the card has closed are ignored, so a late preview cannot bring an
    // adjustment back.
    if (!m_status->adjusting() || !m_model)
        return;
    // Three cases: not final shows the adjustment and leaves the card open; final with an
    // adjustment removes the preview and then applies it for good; final without one just removes
    // the preview. Removing it first keeps the effect from showing twice, as preview and as edit.
    m_model->previewAdjustment(final ? std::nullopt : adjustment);
    if (!final)
        return;
    m_status->setAdjusting(false);
    if (adjustment)
        m_model->applyAdjustment(*adjustment);
    if (m_canvasView && m_canvasView->isInWindow())
        m_canvasView->setFocus();
}

QMenu *PhotoEditingViewController::contextMenu()
{
    return PhotoEditingContextMenu::make(*this);
}

void PhotoEditingViewController::popUpContextMenu(const QMouseEvent &event)
{
    if (!m_canvasView)
        return;
    QMenu *menu = contextMenu();
    // The menu has no parent and popup() returns at once, so it cannot be deleted here; it deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event.globalPosition().toPoint());
}

EditorActions PhotoEditingViewController::makeActions()
{
    const QPointer<PhotoEditingViewController> self(this);
    // Bound to the canvas of this moment, so m_canvasView must be set before this is called.
    // Closures left in a retired tree keep pointing at their own old canvas and do nothing once it
    // is gone.
    const QPointer<CanvasView> canvas(m_canvasView);
    EditorActions actions;
    actions.setZoom = [canvas](double zoom) {
        if (!canvas)
            return;
        // Choosing a zoom ends fitting, so the flag is cleared before the zoom is set.
        canvas->status().setFitsWindow(false);
        canvas->setZoom(zoom);
    };
    actions.setFitsWindow = [canvas](bool fits) {
        if (!canvas)
            return;
        canvas->status().setFitsWindow(fits);
        // Turning fitting on here also sets fitting both ways, unlike fitAgain, which clears it.
        // Turning it off clears both flags and leaves the zoom alone.
        canvas->setFitsBothWays(fits);
        if (fits)
            canvas->fitToWindow(false);
    };
    actions.fitAgain = [canvas] {
        if (!canvas)
            return;
        canvas->status().setFitsWindow(true);
        canvas->setFitsBothWays(false);
        canvas->fitToWindow(false);
    };
    // Without a document, a folder or a window of its own the session opens, browses, resizes
    // through dialogs, plays and exports nothing.
    actions.openPicture = [] {};
    actions.browseFolder = [] {};
    actions.setViewing = [](bool) {};
    actions.browse = [](int) {};
    actions.resizeImage = [] {};
    actions.resizeCanvas = [] {};
    actions.togglePlay = [] {};
    actions.exportImage = [] {};
    actions.editFrame = [] {};
    actions.adjust = [self](const std::optional<Adjustment> &adjustment, bool final) {
        if (self)
            self->endAdjusting(adjustment, final);
    };
    actions.videoMenu = []() -> QMenu * { return nullptr; };
    return actions;
}

// ---- Building the editor -----------------------------------------------------------------------

void PhotoEditingViewController::buildEditor(std::unique_ptr<CanvasModel> model)
{
    QWidget *host = view();
    // Has to come before the new model is stored: assigning over m_model would free the old one
    // while its tree still reads it.
    retireEditor();

    const QPointer<PhotoEditingViewController> self(this);
    m_model = std::move(model);
    // Successive models share one undo stack; retireEditor takes out the steps of the old one.
    m_model->undoManager = m_undo.get();
    m_model->onEdit = [self] {
        if (self)
            self->m_edited = true;
    };

    auto *canvas = new CanvasView(*m_model, *m_status);
    auto *scroll = new CanvasScrollView;
    scroll->setDocumentView(canvas);
    canvas->observeScrollFrame(scroll);
    // Set before the workbench is made, since makeActions copies this pointer into its closures.
    m_canvasView = canvas;
    m_scrollView = scroll;
    canvas->onContextMenu = [self](const QMouseEvent &event, QPointF) {
        if (self)
            self->popUpContextMenu(event);
    };

    auto *workbench = new Workbench(*ToolSettings::shared(), *m_model, *m_status, *m_metadata, scroll, makeActions());
    host->layout()->addWidget(workbench);
    m_workbench = workbench;

    // The new tree has not been laid out yet, so fitting waits for a later turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->fitAfterStart();
        },
        Qt::QueuedConnection);
}

void PhotoEditingViewController::fitAfterStart()
{
    m_status->setFitsWindow(true);
    // The canvas may have gone between queuing and running. Two starts in one turn queue two
    // calls, and both fit the newer canvas.
    if (!m_canvasView)
        return;
    m_canvasView->setFitsBothWays(false);
    m_canvasView->fitToWindow(false);
    if (m_canvasView->isInWindow())
        m_canvasView->setFocus();
}

void PhotoEditingViewController::retireEditor()
{
    if (m_canvasView)
        m_canvasView->retire();
    // Without a workbench to wait for, the old model is freed when this function returns;
    // otherwise it moves to m_retired with its tree.
    std::unique_ptr<CanvasModel> oldModel = std::move(m_model);
    if (oldModel)
        // Its steps would undo nothing that shows.
        m_undo->removeAllActions(oldModel.get());
    if (Workbench *old = m_workbench) {
        old->hide();
        if (m_view && m_view->layout())
            m_view->layout()->removeWidget(old);
        // A widget announces its end before its children go, and they read the model to the
        // last: the model goes a turn after the whole tree.
        connect(old, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(this, &PhotoEditingViewController::dropRetiredModels, Qt::QueuedConnection);
        });
        m_retired.push_back(Retired{old, std::move(oldModel)});
        old->deleteLater();
    }
    // Cleared by hand, because the old widgets live on until the event loop deletes them and the
    // QPointers would still name them.
    m_workbench = nullptr;
    m_canvasView = nullptr;
    m_scrollView = nullptr;
}

void PhotoEditingViewController::dropRetiredModels()
{
    // A null pointer marks a tree that is gone. After several quick starts one call may free
    // several models, while those whose trees remain are kept.
    std::erase_if(m_retired, [](const Retired &retired) { return retired.tree.isNull(); });
}
