#include "SharedSettingsGuard.h"

SharedSettingsGuard::SharedSettingsGuard() : m_settings(ToolSettings::shared())
{
    m_settings->endObjectEditing(m_settings->objectOwner());
    m_tool = m_settings->tool();
    m_cropShape = m_settings->cropShape();
    m_zoomToFit = m_settings->zoomToFit();
    m_shrinkToFit = m_settings->shrinkToFit();
    m_fullViewOnStart = m_settings->fullViewOnStart();
    m_showGrid = m_settings->showGrid();
    m_onionSkin = m_settings->onionSkin();
    m_snaps = m_settings->snaps();
    m_sizes = m_settings->sizes();
    m_primary = m_settings->primary();
    m_secondary = m_settings->secondary();
    m_tolerance = m_settings->tolerance();
}

SharedSettingsGuard::~SharedSettingsGuard()
{
    m_settings->endObjectEditing(m_settings->objectOwner());
    m_settings->setTool(m_tool);
    m_settings->setCropShape(m_cropShape);
    m_settings->setZoomToFit(m_zoomToFit);
    m_settings->setShrinkToFit(m_shrinkToFit);
    m_settings->setFullViewOnStart(m_fullViewOnStart);
    m_settings->setShowGrid(m_showGrid);
    m_settings->setOnionSkin(m_onionSkin);
    m_settings->setSnaps(m_snaps);
    m_settings->setSizes(m_sizes);
    m_settings->setPrimary(m_primary);
    m_settings->setSecondary(m_secondary);
    m_settings->setTolerance(m_tolerance);
}
