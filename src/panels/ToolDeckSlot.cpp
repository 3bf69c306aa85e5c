#include "panels/PanelSlots.h"

QWidget *makeToolDeck(ToolSettings &)
{
    return nullptr;
}
