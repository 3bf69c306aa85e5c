#include "panels/PanelSlots.h"

QWidget *makeInfoTab(MetadataStore &, ToolSettings &)
{
    return nullptr;
}
