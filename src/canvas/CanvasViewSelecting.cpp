// The selection tools and the Move tool: the press that picks one of their gestures (the
// floating selection first, then the selection outline, then objects, then selections), the
// outlines, moves and scales while dragging, and the releases with their undo steps; and the
// Redact tool's rect.
#include "canvas/CanvasView.h"

#include "canvas/DragGeometry.h"
#include "canvas/RectContains.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

using DragGeometry::clippedTo;
using DragGeometry::rectFrom;
using DragGeometry::rounded;
using DragGeometry::squared;

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QSet<QUuid> idsOf(const QList<MarkObject> &objects)
{
    QSet<QUuid> ids;
    for (const MarkObject &object : objects)
        ids.insert(object.id);
    return ids;
}

} // namespace

// ---- The press ------------------------------------------------------------------------------

void CanvasView::startMovingFloating(QPointF p, const CanvasSnapshot &before)
{
    // The snapshot comes from the caller because it decides what undo brings back. If this press
    // lifted the pixels, it must date from before the lift; finishFloating() looks at
    // before.floating to tell the two cases apart.
    m_drag = CanvasDrag::MoveFloating{p, m_model.floating->rect, before};
    setCursor(Qt::ClosedHandCursor);
}

// Tries the gestures in a fixed order, and the first that takes the press ends it. Handles are
// looked up with v, the point in the view, while rects of the picture are tested with p, the point
// on the canvas.
void CanvasView::startSelectionTool(const QMouseEvent &event, QPointF v, QPointF p)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // 1. The floating selection: its handles, then its body (anywhere with the Move tool);
    // outside it a selection tool puts it down and goes on.
    if (m_model.floating) {
        // Handles must be tested before the body: with the Move tool the body test accepts every
        // point, so the handles could never be reached after it.
        if (const std::optional<int> handle = floatingHandleAt(v)) {
            const CanvasSnapshot before = m_model.snapshot();
            m_drag = CanvasDrag::ResizeFloating{*handle, p, m_model.floating->rect, before};
            return;
        }
        if (m_dragTool == Tool::move || rectContains(m_model.floating->rect, p)) {
            startMovingFloating(p, m_model.snapshot());
            return;
        }
        // No return here: the same press that puts the floating selection down can also begin a
        // new marquee or lasso below.
        m_model.dropSelection();
    }
    // 2. The selection's outline lifts the selection and scales it.
    if (!(modifiers & (Qt::ShiftModifier | Qt::AltModifier)) && !m_useSecondary) {
        if (const std::optional<int> handle = selectionHandleAt(v)) {
            const CanvasSnapshot before = m_model.snapshot();
            m_model.liftSelection(false);
            // If the lift leaves nothing floating, no drag starts, but the press still counts as
            // used.
            if (m_model.floating)
                m_drag = CanvasDrag::ResizeFloating{*handle, p, m_model.floating->rect, before};
            return;
        }
    }
    // 3. Objects, with the Move tool and nothing selected.
    if (m_dragTool == Tool::move && !m_model.selection && !m_useSecondary && startObjectGesture(event, v, p))
        return;
    // 4. Selections.
    startSelectionGesture(modifiers, p);
}

// Returns true when the press is used up, even if it starts no drag, as when it only deselects.
// False lets startSelectionTool() go on to the selection gestures, where the Move tool lifts
// pixels.
bool CanvasView::startObjectGesture(const QMouseEvent &event, QPointF v, QPointF p)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (const std::optional<int> handle = objectHandleAt(v)) {
        if (const std::optional<MarkObject> object = m_model.selectedObject()) {
            m_drag = CanvasDrag::ResizeObject{*handle, *object, m_model.snapshot()};
            return true;
        }
    }
    Layer &layer = m_model.activeLayer();
    if (const std::optional<int> hit = topmostObjectAt(p)) {
        // A double click opens a text's or a bubble's words.
        if (clickCount(event) == 2 && hasText(layer.objects[*hit].tool)) {
            // Passes a copy, so the text editor isn't handed a reference into a list that may
            // change while editing begins.
            beginTextEditing(MarkObject(layer.objects[*hit]));
            return true;
        }
        const QUuid id = layer.objects[*hit].id;
        std::optional<QUuid> clicked;
        if (!(modifiers & Qt::ShiftModifier)) {
            if (!m_model.isObjectSelected(id))
                m_model.setSelectedObjectID(id);  // the only selected object now
            else
                clicked = id;
        } else {
            m_model.toggleObjectSelection(id);
            if (!m_model.isObjectSelected(id))
                return true;  // a Shift-click that deselects starts nothing
        }
        // Taken before the copies are added, so one undo step removes them together with the move.
        const CanvasSnapshot before = m_model.snapshot();
        if (modifiers & Qt::AltModifier) {
            // Copies of every selected object take their place in the drag; the sources stay.
            QList<QUuid> copies;
            for (MarkObject copy : m_model.selectedObjects()) {
                // Each copy needs its own id, because selection and lookup go by id and the source
                // stays in the same layer.
                copy.id = QUuid::createUuid();
                copies.append(copy.id);
                layer.objects.append(copy);
            }
            layer.objectsDidChange();
            m_model.selectObjects(copies);
            // The pressed id belongs to a source, not to a copy, so the release must not select
            // it.
            clicked.reset();
        }
        // Reads the selection again: after an Alt press the originals of the drag are the copies,
        // which is why the sources stay where they are.
        m_drag = CanvasDrag::MoveObjects{p, m_model.selectedObjects(), clicked, before};
        return true;
    }
    if ((modifiers & Qt::ShiftModifier) && !layer.objects.isEmpty()) {
        m_drag = CanvasDrag::PickObjects{p};  // even on a hidden layer
        return true;
    }
    // Because of this, moving the whole layer takes a second press when an object is selected: the
    // first one deselects, the next finds nothing selected and falls through.
    if (m_model.selectedObjectID()) {
        m_model.setSelectedObjectID(std::nullopt);  // the press only deselects
        return true;
    }
    return false;
}

void CanvasView::startSelectionGesture(Qt::KeyboardModifiers modifiers, QPointF p)
{
    const SelectionMode mode = CanvasDrag::selectionModeOf(modifiers);
    // Tests the bounding rect, not the outline, so a press in the corner of an elliptical
    // selection's bounds also counts as inside.
    const bool inside = m_model.selection && rectContains(m_model.selection->bounds, p);
    if (m_dragTool == Tool::move || (inside && mode == SelectionMode::replace)) {
        // The Move tool lifts the selection (Alt: a copy; nothing selected: the whole layer); a
        // plain press inside the selection lifts its pixels.
        const CanvasSnapshot before = m_model.snapshot();
        m_model.liftSelection(m_dragTool == Tool::move && (modifiers & Qt::AltModifier));
        if (m_model.floating)
            startMovingFloating(p, before);
        return;
    }
    if (m_dragTool == Tool::lasso)
        m_drag = CanvasDrag::Lasso{{p}, mode};
    else
        m_drag = CanvasDrag::Marquee{rounded(p), mode};
}

// ---- Outlines -------------------------------------------------------------------------------

void CanvasView::setPreviewOutline(std::optional<QPainterPath> outline)
{
    // The old outline's area is repainted as well as the new one's; otherwise a shrinking outline
    // would leave traces behind.
    if (m_previewOutline)
        redraw(dirtyRect(m_previewOutline->boundingRect()));
    m_previewOutline = std::move(outline);
    if (m_previewOutline)
        redraw(dirtyRect(m_previewOutline->boundingRect()));
    selectionDidChange();  // the ants run on the outline while it is dragged
}

// Ends the preview and clears m_previewOutline. A finish() that still needs the path has to copy
// it before this call.
void CanvasView::releaseOutline()
{
    if (m_previewOutline) {
        redraw(dirtyRect(m_previewOutline->boundingRect()));
        m_previewOutline.reset();
    }
    selectionDidChange();
}

// ---- Dragging -------------------------------------------------------------------------------

void CanvasView::advance(CanvasDrag::Marquee &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    QPointF d = rounded(p) - state.start;
    // Shift pressed after the press makes a square; Shift at the press chose add, shape free.
    if ((modifiers & Qt::ShiftModifier) && state.mode == SelectionMode::replace)
        d = squared(d);
    // Only the part on the canvas counts. On a 100 × 100 picture, a drag from (80, 80) to (130,
    // 90) gives a rect of 20 × 10.
    QRectF r = clippedTo(rectFrom(state.start, d), QRectF(0, 0, m_model.width, m_model.height));
    // A new crop frame keeps the crop shape's aspect.
    if (m_dragTool == Tool::crop)
        if (const std::optional<double> aspect = cropAspect())
            r = cropMarqueeRect(state.start, rounded(p), *aspect);
    QPainterPath outline;
    if (m_dragTool == Tool::ellipseSelect)
        outline.addEllipse(r);
    else
        outline.addRect(r);
    setPreviewOutline(outline);
    // Must follow setPreviewOutline(), which calls selectionDidChange() and so sets the size shown
    // from the model's current selection. The other way round, the size of the rect being dragged
    // would be overwritten at once.
    m_status.setSelectionSize(r.size());
}

void CanvasView::advance(CanvasDrag::Lasso &state, QPointF p)
{
    // The state gathers every point, starting with the press, and the path is rebuilt from all of
    // them. It stays open while dragging; finish() closes it.
    state.points.append(p);
    QPainterPath outline;
    outline.moveTo(state.points.first());
    for (qsizetype i = 1; i < state.points.size(); ++i)
        outline.lineTo(state.points[i]);
    setPreviewOutline(outline);
}

void CanvasView::advance(const CanvasDrag::MoveFloating &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    // From the press every time, so rounding never adds up.
    const QRectF r = state.startRect.translated(rounded(p - state.start));
    const QPointF s = snapOffset({}, modifiers, r);
    if (m_model.floating) {
        const QRectF old = m_model.floating->rect;
        m_model.floating->rect.moveTopLeft(r.topLeft() + s);
        // Covers the old and the new place in one repaint. The margin is added after viewRect(),
        // so it is 8 units of the view at any zoom.
        redraw(viewRect(old.united(m_model.floating->rect)).adjusted(-8, -8, 8, 8));
        m_status.setSelectionSize(m_model.floating->rect.size());
    } else {
        m_status.setSelectionSize(std::nullopt);
    }
}

void CanvasView::advance(const CanvasDrag::ResizeFloating &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    const QPointF d = rounded(p - state.start);
    // Works from the rect at the press, not the current one, so dragging out and back returns to
    // the exact start. finishFloating() relies on that to see that nothing changed.
    const QRectF r = resizedRect(state.handle, modifiers & Qt::ShiftModifier, state.startRect, d.x(), d.y());
    QRectF previous = state.startRect;
    if (m_model.floating) {
        previous = m_model.floating->rect;
        m_model.floating->rect = r;
    }
    m_status.setSelectionSize(r.size());
    redraw(viewRect(previous.united(r)).adjusted(-8, -8, 8, 8));
}

void CanvasView::advance(const CanvasDrag::MoveObjects &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    // The box around all the objects is snapped as one, and every object gets the same offset, so
    // their arrangement stays as it was. Their own ids are left out of the guides.
    QRectF box;
    for (const MarkObject &object : state.originals)
        box = box.isNull() ? object.rect() : box.united(object.rect());
    const QPointF d = rounded(p - state.start);
    const QPointF s = snapOffset(idsOf(state.originals), modifiers, box.translated(d));
    for (const MarkObject &object : state.originals)
        m_model.updateObject(object.offsetBy(d.x() + s.x(), d.y() + s.y()));
}

void CanvasView::advance(const CanvasDrag::PickObjects &state, QPointF p)
{
    // A drag may run up or to the left, which gives a negative width or height; normalized() turns
    // that into a proper rect.
    setPreviewOutline(rectPath(QRectF(state.start, p).normalized()));
}

void CanvasView::advance(const CanvasDrag::ResizeObject &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    QPointF q = p;
    // An empty rect at the pointer makes the dragged point itself snap. With Shift there is no
    // snapping, so the handle follows the pointer alone.
    if (state.original.hasBoxHandles() && !shift)
        q += snapOffset({state.original.id}, modifiers, QRectF(p, QSizeF(0, 0)));
    // Starts from the object as it was at the press, so steps don't build on each other.
    m_model.updateObject(state.original.draggingHandle(state.handle, shift, q));
    m_status.setSelectionSize(selectedObjectsBounds());
}

void CanvasView::advance(const CanvasDrag::Redact &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    QPointF d = rounded(p) - state.start;
    // Shift makes a square at any time here, as this gesture has no selection mode that Shift
    // could have chosen.
    if (modifiers & Qt::ShiftModifier)
        d = squared(d);
    const QRectF r = clippedTo(rectFrom(state.start, d), QRectF(0, 0, m_model.width, m_model.height));
    setPreviewOutline(rectPath(r));
    m_status.setSelectionSize(r.size());
}

// ---- Releases -------------------------------------------------------------------------------

void CanvasView::finish(const CanvasDrag::Marquee &state)
{
    // Copied first, because releaseOutline() clears it. It is empty if the pointer never moved.
    const std::optional<QPainterPath> outline = m_previewOutline;
    releaseOutline();
    if (m_dragTool == Tool::crop) {
        finishCropMarquee(outline);
        return;
    }
    if (outline) {
        const QRectF box = outline->boundingRect();
        // A drag of 0 × 40 encloses no pixels, so it is treated like a click and falls through to
        // the end.
        if (box.width() >= 1 && box.height() >= 1) {
            const std::optional<Selection> made = Selection::fromPath(
                *outline, m_dragTool == Tool::ellipseSelect, m_model.width, m_model.height);
            if (made) {
                m_model.applySelection(*made, state.mode, QStringLiteral("Select"));
                return;
            }
        }
    }
    // Reached by a click, a rect that is too thin or a path that yields no selection. In the add
    // and other modes the existing selection stays, so a stray click doesn't lose it.
    if (state.mode == SelectionMode::replace)
        m_model.deselect();
}

void CanvasView::finish(const CanvasDrag::Lasso &state)
{
    releaseOutline();
    // Two points, the press and one move, enclose no area, so this is treated as a click.
    if (state.points.size() < 3) {
        if (state.mode == SelectionMode::replace)
            m_model.deselect();
        return;
    }
    QPainterPath polygon;
    polygon.moveTo(state.points.first());
    for (qsizetype i = 1; i < state.points.size(); ++i)
        polygon.lineTo(state.points[i]);
    polygon.closeSubpath();
    if (const std::optional<Selection> made = Selection::fromPath(polygon, true, m_model.width, m_model.height))
        m_model.applySelection(*made, state.mode, QStringLiteral("Select"));
}

// Ends a move or a resize of the floating selection. If this press lifted it and the rect is
// unchanged, the lift is taken back. If it was floating before and is unchanged, nothing is
// recorded. In the remaining cases, including a floating selection that is gone by now, one undo
// step is registered with the snapshot from the press.
void CanvasView::finishFloating(const CanvasSnapshot &before, const QRectF &startRect, const QString &actionName)
{
    if (!before.floating && m_model.floating && m_model.floating->rect == startRect) {
        // Lifted by this press and let go where it was: as if nothing happened.
        m_model.restore(before);
        return;
    }
    if (!m_model.floating || m_model.floating->rect != startRect) {
        m_model.registerUndo(before, actionName, false);
        m_model.refreshAfterEdit();
    }
}

void CanvasView::finish(const CanvasDrag::MoveObjects &state)
{
    // No layer has -1 objects, so if the snapshot's active frame or layer can't be found, the
    // release counts as a change and gets its undo step.
    qsizetype objectsBefore = -1;
    if (state.before.activeFrame >= 0 && state.before.activeFrame < state.before.frames.size()) {
        const Frame &frame = state.before.frames[state.before.activeFrame];
        if (frame.activeIndex >= 0 && frame.activeIndex < frame.layers.size())
            objectsBefore = frame.layers[frame.activeIndex].objects.size();
    }
    // The count is needed besides the comparison. After an Alt press the originals are the copies,
    // so they match when let go in place; but a layer that went from 5 objects to 7 has changed
    // and must be undoable.
    if (m_model.selectedObjects() == state.originals && m_model.activeLayer().objects.size() == objectsBefore) {
        // Nothing moved: a click on one of several selected objects keeps only that one.
        if (state.clicked)
            m_model.setSelectedObjectID(state.clicked);
        return;
    }
    const QString name = state.originals.size() == 1 ? QStringLiteral("Change ") + title(state.originals.first().tool)
                                                      : QStringLiteral("Move Objects");
    m_model.registerUndo(state.before, name, false);
    m_model.refreshAfterEdit();
    syncObjectEditing();
}

void CanvasView::finish(const CanvasDrag::PickObjects &)
{
    // The outline is set by advance(), so none means the pointer didn't move.
    if (!m_previewOutline) {
        selectionDidChange();  // a click: the selection stays as the press left it
        return;
    }
    const QPainterPath outline = *m_previewOutline;
    releaseOutline();
    const Layer &layer = m_model.activeLayer();
    QList<int> picked = layer.indicesTouching(outline).values();
    // A rect that touches nothing leaves the selection alone.
    if (picked.isEmpty())
        return;
    std::sort(picked.begin(), picked.end());  // layer order
    QSet<QUuid> pickedIds;
    for (int i : picked)
        pickedIds.insert(layer.objects[i].id);
    // Adds to the selection without naming an object twice: those selected before and not picked
    // come first, then the picked ones in layer order. With C and A selected and C and D picked,
    // the list becomes A, C, D.
    QList<QUuid> ids;
    for (const MarkObject &object : m_model.selectedObjects())
        if (!pickedIds.contains(object.id))
            ids.append(object.id);
    for (int i : picked)
        ids.append(layer.objects[i].id);
    m_model.selectObjects(ids);
}

void CanvasView::finish(const CanvasDrag::ResizeObject &state)
{
    const std::optional<MarkObject> selected = m_model.selectedObject();
    // A press on a handle without a change leaves no undo step.
    if (selected && *selected == state.original)
        return;
    m_model.registerUndo(state.before, QStringLiteral("Change ") + title(state.original.tool), false);
    m_model.refreshAfterEdit();
    syncObjectEditing();
}

void CanvasView::finish(const CanvasDrag::Redact &)
{
    // A click without a drag redacts nothing and only brings the selection's display up to date.
    if (!m_previewOutline) {
        selectionDidChange();
        return;
    }
    const QRectF rect = m_previewOutline->boundingRect();
    releaseOutline();
    // Always the left colour, also in a drag that paints with the right one.
    const QColor primary = m_settings->primary().toRgb();
    // If the conversion to RGB gives no valid colour, the colour is passed on as it is set.
    m_model.redact(m_settings->redactStyle(), primary.isValid() ? primary : m_settings->primary(), rect,
                   m_settings->size());
}
