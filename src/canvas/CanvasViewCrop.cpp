// The crop frame: its upkeep, the Crop tool's press, its marquee held to the crop aspect, moving
// and resizing the frame, applying it; and the size shown for selections, objects and the frame.
#include "canvas/CanvasView.h"

#include "canvas/DragGeometry.h"
#include "canvas/RectContains.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "model/SnapGuides.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Handles are numbered 0 to 7 around the frame from the min-x, min-y corner: even numbers are
// corners and odd ones edges. Handles 0, 6 and 7 carry the left edge; the rest either carry the
// right edge or, for 1 and 5, have no horizontal movement of their own.
bool movesMinX(int handle)
{
    return handle == 0 || handle == 6 || handle == 7;
}

bool movesMinY(int handle)
{
    return handle == 0 || handle == 1 || handle == 2;
}

} // namespace

// An empty result means the frame is free in shape. Callers test for that before they fit or drag
// to a ratio.
std::optional<double> CanvasView::cropAspect() const
{
    return ratio(m_settings->cropShape(), m_model.width, m_model.height);
}

// An equal rect returns early, so the status and the redraw are only triggered by a real change.
void CanvasView::setCropRect(std::optional<QRectF> rect)
{
    if (rect == m_cropRect)
        return;
    m_cropRect = rect;
    publishSelectionSize();
}

void CanvasView::updateCropRectForTool()
{
    if (m_settings->tool() != Tool::crop) {
        setCropRect(std::nullopt);
        return;
    }
    // A frame that already exists is kept, so calling this again while the Crop tool stays active
    // does not discard the user's frame.
    if (m_cropRect)
        return;
    stopPlaying();
    const QRectF whole(0, 0, m_model.width, m_model.height);
    QRectF base = whole;
    if (m_model.floating)
        base = m_model.floating->rect;
    else if (m_model.selection)
        base = m_model.selection->bounds;
    // The base is brought to whole pixels and cut to the picture. If that fails or leaves nothing,
    // as with a selection lying wholly outside, the whole picture is used instead.
    const std::optional<QRect> integral = Rounding::integralRect(base);
    base = integral ? QRectF(*integral).intersected(whole) : QRectF();
    if (base.isEmpty())
        base = whole;
    const std::optional<double> aspect = cropAspect();
    setCropRect(aspect ? fittedRect(std::nullopt, *aspect, base) : base);
}

void CanvasView::resetCropRect()
{
    if (!m_cropRect)
        return;
    const QRectF whole(0, 0, m_model.width, m_model.height);
    const std::optional<double> aspect = cropAspect();
    setCropRect(aspect ? fittedRect(std::nullopt, *aspect, whole) : whole);
}

// The crop frame takes precedence over the selection, and with neither the size is cleared. The
// redraw happens in every case, so callers that assign m_cropRect directly rely on this call to
// show it.
void CanvasView::publishSelectionSize()
{
    if (m_cropRect)
        m_status.setSelectionSize(m_cropRect->size());
    else if (m_model.selection)
        m_status.setSelectionSize(m_model.selection->bounds.size());
    else
        m_status.setSelectionSize(std::nullopt);
    redraw();
}

std::optional<QRectF> CanvasView::selectedObjectsBox() const
{
    // The box stays unset until the first object, so no selected objects gives nullopt rather than
    // an empty rect at the origin.
    std::optional<QRectF> box;
    for (const MarkObject &object : m_model.selectedObjects()) {
        const QRectF r = object.rect();
        box = box ? box->united(r) : r;
    }
    return box;
}

std::optional<QSizeF> CanvasView::selectedObjectsBounds() const
{
    if (const std::optional<QRectF> box = selectedObjectsBox())
        return box->size();
    return std::nullopt;
}

// ---- The Crop tool --------------------------------------------------------------------------

void CanvasView::startCrop(const QMouseEvent &event, QPointF v, QPointF p)
{
    // A press can come before the queued tool change has made the frame.
    if (!m_cropRect)
        updateCropRectForTool();
    if (!m_cropRect)
        return;
    const QRectF frame = *m_cropRect;
    if (const std::optional<int> handle = cropHandleAt(v)) {
        // The press point and the frame as it was are stored because dragCropFrame works from the
        // original frame and the total offset, not from step to step.
        m_drag = CanvasDrag::Crop{handle, p, frame};
        return;
    }
    if (rectContains(viewRect(frame), v)) {
        // A frame covering the whole picture has no room to move, so a single press in it falls
        // through to a new marquee.
        const bool whole = frame == QRectF(0, 0, m_model.width, m_model.height);
        if (!(whole && clickCount(event) < 2)) {
            if (clickCount(event) == 2)
                applyCrop();
            else
                m_drag = CanvasDrag::Crop{std::nullopt, p, frame};
            return;
        }
    }
    // Outside the frame, or a single press inside one that covers the whole picture.
    m_drag = CanvasDrag::Marquee{DragGeometry::rounded(p), SelectionMode::replace};
}

// k is width over height. The longer pull decides the width, which is then capped by the room on
// both axes. In a 400 by 300 picture, from (100, 100) to (200, 290) with k = 2, w is max(100, 380)
// = 380, capped to 300, and h is 150.
QRectF CanvasView::cropMarqueeRect(QPointF start, QPointF q, double k) const
{
    if (q == start)
        return QRectF(0, 0, 0, 0);
    const double width = m_model.width;
    const double height = m_model.height;
    const QPointF c(std::clamp(start.x(), 0.0, width), std::clamp(start.y(), 0.0, height));
    const bool leftward = q.x() < c.x();
    const bool downward = q.y() < c.y();
    const double roomX = leftward ? c.x() : width - c.x();
    const double roomY = downward ? c.y() : height - c.y();
    double w = std::max(std::abs(q.x() - c.x()), std::abs(q.y() - c.y()) * k);
    w = std::min(w, roomX);
    w = std::min(w, roomY * k);
    // The height comes from the unrounded width, so w must be rounded after this line. Both sides
    // are at least 1.
    const double h = std::max(Rounding::roundHalfAway(w / k), 1.0);
    w = std::max(Rounding::roundHalfAway(w), 1.0);
    return QRectF(leftward ? c.x() - w : c.x(), downward ? c.y() - h : c.y(), w, h);
}

void CanvasView::finishCropMarquee(const std::optional<QPainterPath> &outline)
{
    if (!outline)
        return;
    const QRectF whole(0, 0, m_model.width, m_model.height);
    if (const std::optional<QRect> integral = Rounding::integralRect(outline->boundingRect())) {
        const QRectF rect = DragGeometry::clippedTo(QRectF(*integral), whole);
        // A marquee under 2 pixels on either side leaves the previous frame in place.
        if (rect.width() >= 2 && rect.height() >= 2)
            m_cropRect = rect;
    }
    publishSelectionSize();  // also when the frame stayed
}

void CanvasView::dragCropFrame(std::optional<int> handle, Qt::KeyboardModifiers modifiers, QPointF start,
                               const QRectF &original, QPointF current)
{
    const QPointF d = DragGeometry::rounded(current - start);
    const double width = m_model.width;
    const double height = m_model.height;
    const QRectF whole(0, 0, width, height);
    const std::optional<QRectF> previous = m_cropRect;
    if (!handle) {
        QRectF r = original.translated(d);
        r.translate(snapOffset({}, modifiers, r));
        // Clamping follows snapping, so a guide cannot pull the frame out of the picture. It
        // shifts without resizing: at width 400, a frame 100 wide with left at 350 goes back to
        // 300.
        r.moveTo(std::min(std::max(r.left(), 0.0), width - r.width()),
                 std::min(std::max(r.top(), 0.0), height - r.height()));
        m_cropRect = r;
    } else {
        const int n = *handle;
        std::optional<double> aspect = cropAspect();
        if (!aspect && n % 2 == 0 && (modifiers & Qt::ShiftModifier) && original.height() > 0)
            aspect = original.width() / original.height();  // a corner keeps the frame's ratio
        if (aspect) {
            const QPointF q((movesMinX(n) ? original.left() : original.right()) + d.x(),
                            (movesMinY(n) ? original.top() : original.bottom()) + d.y());
            m_cropRect = draggedCropRect(n, original, q, *aspect, whole);
        } else {
            // This first resize only finds where the dragged edge or corner lands, so that the
            // snap can be measured there. The final one starts again from the original with the
            // snap added.
            const QRectF moved = resizedRect(n, false, original, d.x(), d.y());
            const QPointF point(movesMinX(n) ? moved.left() : moved.right(),
                                movesMinY(n) ? moved.top() : moved.bottom());
            const QPointF s = snapOffset({}, modifiers, QRectF(point, QSizeF(0, 0)));
            // An edge snaps along its own axis only.
            if ((n == 1 || n == 5) && m_guideLines.x) {
                m_guideLines.x.reset();
                redraw();
            } else if ((n == 3 || n == 7) && m_guideLines.y) {
                m_guideLines.y.reset();
                redraw();
            }
            const QRectF r = resizedRect(n, false, original, d.x() + s.x(), d.y() + s.y()).intersected(whole);
            // A frame that would collapse is ignored, and the last valid one stays.
            if (r.width() < 1 || r.height() < 1)
                return;
            m_cropRect = r;
        }
    }
    if (!previous || *previous != *m_cropRect)
        publishSelectionSize();
}

void CanvasView::applyCrop()
{
    const QRectF whole(0, 0, m_model.width, m_model.height);
    if (!m_cropRect || *m_cropRect == whole)
        return;
    // A copy is needed because m_cropRect changes during the crop, and the comparison below needs
    // the old frame.
    const QRectF frame = *m_cropRect;
    m_model.crop(QStringLiteral("Crop"), frame);  // its size change resets the frame first
    m_cropRect = QRectF(0, 0, m_model.width, m_model.height);
    if (*m_cropRect != frame)
        publishSelectionSize();
}

bool CanvasView::hasCrop() const
{
    return m_cropRect && *m_cropRect != QRectF(0, 0, m_model.width, m_model.height);
}
