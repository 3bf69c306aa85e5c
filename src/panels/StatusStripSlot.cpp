/*
 * Creates the strip without a parent, so the receiver must adopt it.
 */
#include "panels/PanelSlots.h"
#include "panels/StatusStrip.h"

QWidget *makeStatusStrip(ToolSettings &settings, CanvasModel &model, EditorStatus &status, const EditorActions &actions)
{
    return new StatusStrip(settings, model, status, actions);
}
