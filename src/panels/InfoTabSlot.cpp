/*
 * Creates the tab without a parent; the caller must own it.
 */
#include "panels/InfoTab.h"
#include "panels/PanelSlots.h"

QWidget *makeInfoTab(MetadataStore &metadata, ToolSettings &settings)
{
    return new InfoTab(metadata, settings);
}
