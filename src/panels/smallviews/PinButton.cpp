/*
 * Mirrors the Auto-Hide setting on a round button. A click only asks the status to toggle; the
 * look changes when the settings signal comes back to follow().
 */
#include "panels/smallviews/PinButton.h"

#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"

namespace {

QString pinSymbol(bool autoHide)
{
    return autoHide ? QStringLiteral("pin") : QStringLiteral("pin.fill");
}

QString pinHelp(bool autoHide)
{
    return autoHide ? QStringLiteral("Keep the tool bar, layers and colors open (turns Auto-Hide off)")
                    : QStringLiteral("Auto-hide the tool bar, layers and colors; touch a window edge to see them");
}

} // namespace

PinButton::PinButton(ToolSettings &settings, EditorStatus &status, int size, QWidget *parent)
    : CoinButton(pinSymbol(settings.autoHide()), size, pinHelp(settings.autoHide()), parent),
      m_settings(settings), m_status(status)
{
    // The base constructor receives the symbol and help but no selection, so this call sets the
    // initial selected state.
    follow();
    connect(&m_settings, &ToolSettings::autoHideChanged, this, &PinButton::follow);
    connect(this, &QAbstractButton::clicked, this, [this] { m_status.toggleAutoHide(); });
}

void PinButton::follow()
{
    const bool autoHide = m_settings.autoHide();
    setSymbol(pinSymbol(autoHide));
    // The sense is inverted: the button is selected while Auto-Hide is off.
    setSelected(!autoHide);
    setHelp(pinHelp(autoHide));
}
