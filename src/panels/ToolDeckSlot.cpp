/*
 * Creates the tool deck with the shared stamp store, passing no parent.
 */
#include "panels/PanelSlots.h"

#include "controls/ToolDeck.h"
#include "objects/StampStore.h"

QWidget *makeToolDeck(ToolSettings &settings)
{
    return new ToolDeck(settings, StampStore::shared());
}
