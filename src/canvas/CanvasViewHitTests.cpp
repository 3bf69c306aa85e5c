// What lies under a view point: the handles of the selection, the selected object, the crop
// frame, the floating selection and the canvas, objects; the cursor they give; the pointer
// tracking that keeps the hover point, the hover redraws and the status position.
#include "canvas/CanvasView.h"

#include "canvas/RectContains.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "platform/PathOps.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

QRectF centredSquare(QPointF centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

bool isMarqueeTool(Tool tool)
{
    return tool == Tool::rectSelect || tool == Tool::ellipseSelect || tool == Tool::lasso;
}

// The resize cursor of a handle: edges move along one axis, corners diagonally.
Qt::CursorShape resizeCursor(int handle)
{
    switch (handle) {
    case 1:
    case 5: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeHorCursor;
    default: return Qt::CrossCursor;
    }
}

bool windingContains(QPainterPath path, QPointF point)
{
    path.setFillRule(Qt::WindingFill);
    return path.contains(point);
}

} // namespace

std::optional<int> CanvasView::selectionHandleAt(QPointF point) const
{
    if (m_model.floating || !m_model.selection || !isMarqueeTool(m_settings->tool()) || m_spaceDown)
        return std::nullopt;
    const QPointF c = canvasPoint(point);
    const double t = std::max(6 / m_zoom, 2.0);
    const QPainterPath band = PathOps::stroked(m_model.selection->outline, 2 * t, Qt::RoundCap, Qt::RoundJoin, 10);
    if (!windingContains(band, c))
        return std::nullopt;
    const QRectF b = m_model.selection->bounds;  // y-up: top() is minY
    const double w = b.width();
    const double h = b.height();
    enum Column { left, middle, right };
    const Column column = c.x() < b.left() + w / 3 ? left : c.x() > b.right() - w / 3 ? right : middle;
    if (c.y() < b.top() + h / 3)
        return column == left ? 0 : column == middle ? 1 : 2;
    if (c.y() > b.bottom() - h / 3)
        return column == left ? 6 : column == middle ? 5 : 4;
    if (column == left)
        return 7;
    if (column == right)
        return 3;
    // The middle cell: the nearest side, the earlier one on a tie.
    const std::pair<double, int> sides[] = {
        {c.x() - b.left(), 7}, {b.right() - c.x(), 3}, {c.y() - b.top(), 1}, {b.bottom() - c.y(), 5}};
    std::pair<double, int> nearest = sides[0];
    for (const auto &side : sides)
        if (side.first < nearest.first)
            nearest = side;
    return nearest.second;
}

std::optional<int> CanvasView::objectHandleAt(QPointF point) const
{
    if (m_settings->tool() != Tool::move || m_model.selectedObjects().size() != 1)
        return std::nullopt;
    const std::optional<MarkObject> object = m_model.selectedObject();
    if (!object)
        return std::nullopt;
    const QList<QPointF> handles = object->handles();
    // From the last: where handles overlap, the later one wins.
    for (int i = int(handles.size()) - 1; i >= 0; --i)
        if (rectContains(centredSquare(viewPoint(handles[i]), 10).adjusted(-3, -3, 3, 3), point))
            return i;
    return std::nullopt;
}

std::optional<int> CanvasView::topmostObjectAt(QPointF c, bool backingNeedsColor) const
{
    if (m_model.layers.empty())
        return std::nullopt;
    const Layer &layer = m_model.activeLayer();
    if (!layer.visible)
        return std::nullopt;
    const double margin = std::max(5 / m_zoom, 2.0);
    for (int i = int(layer.objects.size()) - 1; i >= 0; --i) {
        const MarkObject &object = layer.objects[i];
        // The painted bounds (the area grown by 1, the backing, the shadow) are cheap; the exact
        // area of a curved shape is not, so it is built only for objects near the point. A wider
        // margin reaches further at a mitered corner, up to the miter limit (10) times.
        const double grow = 10 * std::max(margin - 1, 0.0);
        if (!object.paintedBounds().adjusted(-grow, -grow, grow, grow).contains(c))
            continue;
        if (windingContains(object.area(margin), c))
            return i;
        if (backingNeedsColor && (!object.back || !colorFromHex(object.back->color)))
            continue;
        if (const std::optional<QPainterPath> backing = object.backingPath(); backing && windingContains(*backing, c))
            return i;
    }
    return std::nullopt;
}

Qt::CursorShape CanvasView::cursorAt(QPointF point) const
{
    // 1. A canvas resize handle.
    if (const std::optional<int> handle = canvasHandleAt(point)) {
        switch (*handle) {
        case 0:
        case 4: return Qt::SizeBDiagCursor;
        case 2:
        case 6: return Qt::SizeFDiagCursor;
        default: return resizeCursor(*handle);
        }
    }
    // 2. The crop frame.
    if (m_cropRect && !m_spaceDown) {
        if (const std::optional<int> handle = cropHandleAt(point))
            return resizeCursor(*handle);
        return rectContains(viewRect(*m_cropRect), point) ? Qt::OpenHandCursor : Qt::CrossCursor;
    }
    const Tool tool = m_settings->tool();
    const QPointF c = canvasPoint(point);
    // 3. Objects under the Move tool.
    if (tool == Tool::move && !m_model.floating) {
        if (objectHandleAt(point))
            return Qt::CrossCursor;
        if (topmostObjectAt(c))
            return Qt::PointingHandCursor;
    }
    // 4. Panning.
    if (tool == Tool::hand || m_spaceDown)
        return std::holds_alternative<CanvasDrag::Pan>(m_drag) ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    // 5. The floating selection.
    if ((tool == Tool::move || isSelection(tool)) && m_model.floating) {
        const QList<QRectF> rects = floatingHandleRects();
        for (int i = 0; i < rects.size(); ++i)
            if (rectContains(rects[i].adjusted(-3, -3, 3, 3), point))
                return resizeCursor(i);
        if (tool == Tool::move || rectContains(m_model.floating->rect, c))
            return Qt::OpenHandCursor;
    }
    // 6. A selection handle.
    if (const std::optional<int> handle = selectionHandleAt(point))
        return resizeCursor(*handle);
    // 7. Inside the selection with a marquee tool.
    if (isMarqueeTool(tool) && !m_model.floating && m_model.selection && rectContains(m_model.selection->bounds, c))
        return Qt::OpenHandCursor;
    // 8. The tool's own.
    if (tool == Tool::move)
        return Qt::OpenHandCursor;
    if (tool == Tool::text)
        return Qt::IBeamCursor;
    return Qt::CrossCursor;
}

void CanvasView::trackPointer(std::optional<QPointF> point)
{
    const double side = m_settings->size() * m_zoom + 4;
    if (m_hoverView)
        redraw(centredSquare(*m_hoverView, side));
    m_hoverView = point;
    updateCanvasHandleHover(point);
    if (!point)
        return;
    redraw(centredSquare(*point, side));
    const QPointF c = canvasPoint(*point);
    // Column from the left, row from the top; not held to the picture.
    m_status.setCursor(QPointF(std::floor(c.x()), m_model.height - 1 - std::floor(c.y())));
}

std::optional<int> CanvasView::cropHandleAt(QPointF point) const
{
    if (!m_cropRect)
        return std::nullopt;
    const QRectF r = viewRect(*m_cropRect);
    if (!rectContains(r.adjusted(-8, -8, 8, 8), point))
        return std::nullopt;
    const double mx = std::min(r.width() / 4, 8.0);
    const double my = std::min(r.height() / 4, 8.0);
    enum Column { left, middle, right };
    const Column column = point.x() < r.left() + mx ? left : point.x() > r.right() - mx ? right : middle;
    if (point.y() < r.top() + my)
        return column == left ? 0 : column == middle ? 1 : 2;
    if (point.y() > r.bottom() - my)
        return column == left ? 6 : column == middle ? 5 : 4;
    if (column == left)
        return 7;
    if (column == right)
        return 3;
    return std::nullopt;  // inside the frame: it moves
}

void CanvasView::updateCanvasHandleHover(std::optional<QPointF> point)
{
    QSet<int> next;
    if (point && CanvasDrag::isNone(m_drag) && showsCanvasHandles()) {
        const QRectF p = pictureRect();
        const double x = point->x();
        const double y = point->y();
        if (rectContains(p.adjusted(-15, -15, 15, 15), *point)) {
            const bool right = x > p.right() - 5;
            const bool top = y > p.bottom() - 5;
            const bool left = x < p.left() + 5;
            const bool bottom = y < p.top() + 5;
            if (right || top || left || bottom) {
                const double cx = std::min(p.width() / 3, 30.0);
                const double cy = std::min(p.height() / 3, 30.0);
                std::optional<int> corner;
                if (y < p.top() + cy) {
                    if (x < p.left() + cx)
                        corner = 0;
                    else if (x > p.right() - cx)
                        corner = 2;
                } else if (y > p.bottom() - cy) {
                    if (x > p.right() - cx)
                        corner = 4;
                    else if (x < p.left() + cx)
                        corner = 6;
                }
                if (corner)
                    next.insert(*corner);
                else if (std::min(p.width(), p.height()) > 60)
                    // Edge handles only where a press can take them (canvasHandleAt).
                    next.insert(bottom ? 1 : right ? 3 : top ? 5 : 7);
            }
        }
    }
    if (next != m_shownCanvasHandles) {
        m_shownCanvasHandles = next;
        redraw();
    }
}

QPointF CanvasView::pointerViewPoint() const
{
    return viewPointOfWidget(QPointF(mapFromGlobal(QCursor::pos())));
}

void CanvasView::updateCursor()
{
    if (isInWindow())
        setCursor(cursorAt(pointerViewPoint()));
}

void CanvasView::mouseMoved(const QMouseEvent &event)
{
    trackPointer(viewPointOfWidget(event.position()));
    // The cursor follows where the pointer is now, not where the event was.
    updateCursor();
}

void CanvasView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    updateCursor();
}

void CanvasView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    clearHover();
}

