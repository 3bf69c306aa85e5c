#pragma once

class QWidget;

// Whether the side panel a widget belongs to stands at the right window edge, so what opens
// from it (popovers, pickers) opens towards the canvas. Hosts of the panel mark it; the views
// inside read the nearest mark up their parent chain. Read it when it is needed, never keep
// it: the docked panel changes sides.
void setPanelIsOnRight(QWidget *widget, bool onRight);

// The nearest mark from `widget` (itself included) up; false without one.
bool panelIsOnRight(const QWidget *widget);
