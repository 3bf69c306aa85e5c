#pragma once

// Puts back the shared settings a test changes: the shared store lives in the test sandbox,
// but every test of the binary sees it.

#include "objects/ToolSettings.h"

class SharedSettingsGuard {
public:
    SharedSettingsGuard();
    ~SharedSettingsGuard();
    SharedSettingsGuard(const SharedSettingsGuard &) = delete;
    SharedSettingsGuard &operator=(const SharedSettingsGuard &) = delete;

    ToolSettings &settings() { return *m_settings; }

private:
    ToolSettings *m_settings;
    Tool m_tool;
    CropShape m_cropShape;
    bool m_zoomToFit, m_shrinkToFit, m_fullViewOnStart, m_showGrid, m_onionSkin, m_snaps;
    std::map<Tool, double> m_sizes;
    QColor m_primary, m_secondary;
    double m_tolerance;
};
