// Showing the selected object in the shared settings, one canvas at a time.
#include "canvas/CanvasView.h"

#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"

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
