#pragma once

#include "panels/smallviews/CoinButton.h"

class EditorStatus;
class ToolSettings;

// The Auto-Hide switch: an open pin while the panels hide at the window edges, a filled and
// selected one while they stay. A click toggles Auto-Hide through the window's status.
class PinButton : public CoinButton {
    Q_OBJECT

public:
    PinButton(ToolSettings &settings, EditorStatus &status, int size, QWidget *parent = nullptr);

private:
    void follow();

    ToolSettings &m_settings;
    EditorStatus &m_status;
};
