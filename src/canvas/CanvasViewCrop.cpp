// The crop frame's upkeep and the size shown for selections, objects and the crop frame.
#include "canvas/CanvasView.h"

#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

std::optional<double> CanvasView::cropAspect() const
{
    return ratio(m_settings->cropShape(), m_model.width, m_model.height);
}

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
    if (m_cropRect)
        return;
    stopPlaying();
    const QRectF whole(0, 0, m_model.width, m_model.height);
    QRectF base = whole;
    if (m_model.floating)
        base = m_model.floating->rect;
    else if (m_model.selection)
        base = m_model.selection->bounds;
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
