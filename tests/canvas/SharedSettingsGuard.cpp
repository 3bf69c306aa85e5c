/*
 * Saves the values of the shared tool settings on construction and writes them back through the
 * setters on destruction, so a guard held for the length of a test undoes its changes. The two
 * bodies mirror each other: a new setting needs a member, a line that reads it and a line that
 * restores it, or its value leaks into the next test.
 */
#include "SharedSettingsGuard.h"

SharedSettingsGuard::SharedSettingsGuard() : m_settings(ToolSettings::shared())
{
    // An owner left over from earlier is dropped first, so the test starts with no object tied to
    // the settings.
    m_settings->endObjectEditing(m_settings->objectOwner());
    m_tool = m_settings->tool();
    m_cropShape = m_settings->cropShape();
    m_zoomToFit = m_settings->zoomToFit();
    m_shrinkToFit = m_settings->shrinkToFit();
    m_fullViewOnStart = m_settings->fullViewOnStart();
    m_showGrid = m_settings->showGrid();
    m_onionSkin = m_settings->onionSkin();
    m_snaps = m_settings->snaps();
    // The sizes are a map with a value per tool, so they are saved whole and not only for the
    // current tool.
    m_sizes = m_settings->sizes();
    m_primary = m_settings->primary();
    m_secondary = m_settings->secondary();
    m_tolerance = m_settings->tolerance();
    m_textColor = m_settings->textColor();
    m_back = m_settings->back();
    m_magnify = m_settings->magnify();
    m_fontSize = m_settings->fontSize();
    m_keepsObjects = m_settings->keepsObjects();
    m_addsOnNewLayer = m_settings->addsOnNewLayer();
    m_hasShadow = m_settings->hasShadow();
    m_dashed = m_settings->dashed();
    m_antialias = m_settings->antialias();
    m_bold = m_settings->bold();
    m_italic = m_settings->italic();
    m_shapeStyle = m_settings->shapeStyle();
    m_stampStyle = m_settings->stampStyle();
    m_stamp = m_settings->stamp();
    m_backStyle = m_settings->backStyle();
    m_shadow = m_settings->shadow();
    m_fontFamily = m_settings->fontFamily();
}

SharedSettingsGuard::~SharedSettingsGuard()
{
    // Must come before the setters: with an owner still in place, putting back a colour could
    // restyle that canvas's selected object.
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
    m_settings->setTextColor(m_textColor);
    m_settings->setBack(m_back);
    m_settings->setMagnify(m_magnify);
    m_settings->setFontSize(m_fontSize);
    m_settings->setKeepsObjects(m_keepsObjects);
    m_settings->setAddsOnNewLayer(m_addsOnNewLayer);
    m_settings->setHasShadow(m_hasShadow);
    m_settings->setDashed(m_dashed);
    m_settings->setAntialias(m_antialias);
    m_settings->setBold(m_bold);
    m_settings->setItalic(m_italic);
    m_settings->setShapeStyle(m_shapeStyle);
    m_settings->setStampStyle(m_stampStyle);
    m_settings->setStamp(m_stamp);
    m_settings->setBackStyle(m_backStyle);
    m_settings->setShadow(m_shadow);
    m_settings->setFontFamily(m_fontFamily);
}
