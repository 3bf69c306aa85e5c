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
    QColor m_primary, m_secondary, m_textColor, m_back;
    double m_tolerance, m_magnify, m_fontSize;
    bool m_keepsObjects, m_addsOnNewLayer, m_hasShadow, m_dashed, m_antialias, m_bold, m_italic;
    ShapeStyle m_shapeStyle, m_stampStyle;
    StampArt m_stamp;
    BackStyle m_backStyle;
    ObjectShadow m_shadow;
    QString m_fontFamily;
};
