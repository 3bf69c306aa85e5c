// New objects placed as editable objects or painted into the pixels, and the selected object
// shown in the shared settings, one canvas at a time.
#include "canvas/CanvasView.h"

#include "canvas/LayerWrite.h"
#include "model/CanvasModel.h"
#include "objects/ObjectDrawing.h"
#include "objects/ToolSettings.h"

#include <QPainter>

namespace {

// What a new object covers: its area and its backing, joined (winding).
QPainterPath coveredRegion(const MarkObject &object)
{
    QPainterPath region = object.area(0);
    if (const std::optional<QPainterPath> backing = object.backingPath())
        region.addPath(*backing);
    region.setFillRule(Qt::WindingFill);
    return region;
}

} // namespace

void CanvasView::syncObjectEditing()
{
    const std::optional<MarkObject> selected = m_model.selectedObject();
    if (!selected) {
        m_shownObject.reset();
        m_settings->endObjectEditing(this);
        return;
    }
    if (auto *other = qobject_cast<CanvasView *>(m_settings->objectOwner()); other && other != this)
        other->m_model.setSelectedObjectID(std::nullopt);
    m_settings->beginObjectEditing(*selected, int(m_model.selectedObjects().size()), this);
    m_shownObject = m_settings->restyle(*selected);
}

void CanvasView::placeObject(const MarkObject &object)
{
    // Bubbles and loupes always stay objects; a step marker ignores the selection.
    const bool painted = canStayEditable(object.tool)
                         && (!m_settings->keepsObjects() || (m_model.selection && object.tool != Tool::marker));
    if (!painted) {
        m_model.addObject(object);
        return;
    }
    const CanvasSnapshot before = m_model.snapshot();
    bakeNewObject(object);
    m_model.registerUndo(before, title(object.tool), false);
    m_model.refreshAfterEdit();
}

void CanvasView::bakeNewObject(const MarkObject &object)
{
    // After the caller's before snapshot, so one undo also takes away a layer made for it.
    m_model.addLayerForTool(title(object.tool));
    paintNewObject(m_model.activeLayer(), object);
}

void CanvasView::paintNewObject(Layer &layer, const MarkObject &object)
{
    // The objects it covers go into the pixels first (with those overlapping them), so the new
    // painting lies on top of them.
    if (!layer.objects.isEmpty())
        layer.bakeObjects(layer.indicesTouching(coveredRegion(object)));
    QRectF bounds = object.paintedBounds();
    if (const std::optional<MarkObject::DrawnShadow> shadow = object.shadowImage())
        bounds = bounds.united(shadow->rect);
    // Whole pixels around it, the antialiased edge included.
    bounds = bounds.adjusted(-2, -2, 2, 2);
    LayerWrite::paint(layer, bounds, m_model.selection ? &*m_model.selection : nullptr,
                      [&](QPainter &canvas) { drawWithShadow(canvas, object); });
}
