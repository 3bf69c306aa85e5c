#include "panels/PanelSlots.h"

QWidget *makeStatusStrip(ToolSettings &, CanvasModel &, EditorStatus &, const EditorActions &)
{
    return nullptr;
}
