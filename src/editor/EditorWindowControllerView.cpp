// The View menu's commands: panels, Full View, full screen, maximize and zoom.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "canvas/ZoomLadder.h"
#include "editor/ActionPayload.h"
#include "editor/SettingToggles.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowGeometry.h"

#include <QScreen>

const std::array<double, 20> &EditorWindowController::zoomSteps()
{
    return ZoomLadder::factors;
}

// ---- Panels and Full View ------------------------------------------------------------------

void EditorWindowController::toggleSidePanel(QAction *)
{
    m_status->toggleSidePanel();
}

// Keeps two states apart: the peek while panels are hidden, and the lasting open state otherwise.
// Peeking therefore doesn't alter what is shown once the panels come back.
void EditorWindowController::toggleToolBar(QAction *)
{
    if (m_status->panelsHidden()) {
        // toolPeek is a plain field, so the change has to be announced by hand.
        m_status->toolPeek = !m_status->toolPeek;
        m_status->announce();
        return;
    }
    m_status->setToolbarOpen(!m_status->toolbarOpen());
}

void EditorWindowController::toggleAutoHide(QAction *)
{
    m_status->toggleAutoHide();
}

void EditorWindowController::toggleFocus(QAction *)
{
    m_status->setFocused(!m_status->focused());
}

void EditorWindowController::toggleFullViewOnStart(QAction *)
{
    toggleSetting(*ToolSettings::shared(), {&ToolSettings::fullViewOnStart, &ToolSettings::setFullViewOnStart});
}

// Stores the side and then brings the panel into view there, except in Full View, where just the
// setting changes.
void EditorWindowController::choosePanelSide(QAction *sender)
{
    const std::optional<int> side = ActionPayload::tag(sender);
    if (!side)
        return;
    ToolSettings &settings = *ToolSettings::shared();
    // Tag 1 means right, any other tag left, the same reading as in the validation rule.
    settings.setPanelOnRight(*side == 1);
    if (m_status->focused())
        return;
    if (!m_status->panelsHidden()) {
        m_status->setSideOpen(true);
        return;
    }
    // The side is announced first, while sidePeek still has its old value, and the peek follows in
    // a second announcement. Listeners thus know the side before the panel is asked to appear.
    m_status->peekOnRight = settings.panelOnRight();
    m_status->announce();
    m_status->sidePeek = true;
    m_status->announce();
}

void EditorWindowController::toggleSnaps(QAction *)
{
    flipSettingAndSave(*ToolSettings::shared(), {&ToolSettings::snaps, &ToolSettings::setSnaps},
                       QStringLiteral("LMSnaps"));
}

// ---- Full screen and maximize --------------------------------------------------------------

void EditorWindowController::toggleFullScreenFocus(QAction *)
{
    WindowFrame *window = frame();
    if (!window)
        return;
    // In full screen, Full View decides: if it is on, both are left; if it is off, it is turned on
    // and the window stays full screen.
    if (window->isFullScreen()) {
        // Remembered because the next line changes it.
        const bool wasFocused = m_status->focused();
        m_status->setFocused(!wasFocused);
        if (wasFocused)
            window->showNormal();
        return;
    }
    m_status->setFocused(true);
    window->showFullScreen();
}

// Compares the frame, decorations included, with the screen's available area. A window brought to
// that size by hand counts as maximized too.
bool EditorWindowController::isMaximized() const
{
    const WindowFrame *window = frame();
    if (!window || !window->screen())
        return false;
    return WindowGeometry::fillsArea(window->frameGeometry(), window->screen()->availableGeometry());
}

void EditorWindowController::toggleMaximize(QAction *)
{
    WindowFrame *window = frame();
    // Without a screen there is no area to fill, and a full screen window is left alone.
    if (!window || !window->screen() || window->isFullScreen())
        return;
    const QRect area = window->screen()->availableGeometry();
    QRect target;
    if (isMaximized()) {
        // No earlier frame is stored if the window came to fill the area some other way; it then
        // goes to the middle.
        target = m_frameBeforeMaximize.value_or(WindowGeometry::middleOfArea(area));
        // Cleared so that a later restore can't pick up an outdated frame.
        m_frameBeforeMaximize.reset();
    } else {
        // Must be saved before setGeometry below changes it.
        m_frameBeforeMaximize = window->frameGeometry();
        target = area;
    }
    // setGeometry places the client area: without the decorations taken off, the frame would
    // overshoot the area and no longer count as maximized.
    window->setGeometry(WindowGeometry::clientGeometry(target, WindowGeometry::frameMargins(window)));
}

// ---- Zoom ------------------------------------------------------------------------------------

void EditorWindowController::zoomIn(QAction *)
{
    if (!m_canvasView)
        return;
    const double z = m_canvasView->zoom();
    // With no further step on the ladder, the current zoom is kept.
    zoomTo(ZoomLadder::stepIn(z).value_or(z));
}

void EditorWindowController::zoomOut(QAction *)
{
    if (!m_canvasView)
        return;
    const double z = m_canvasView->zoom();
    zoomTo(ZoomLadder::stepOut(z).value_or(z));
}

void EditorWindowController::actualSize(QAction *)
{
    zoomTo(1);
}

void EditorWindowController::fitNow(QAction *)
{
    fit(true);
}

void EditorWindowController::toggleZoomToFit(QAction *)
{
    toggleSetting(*ToolSettings::shared(), {&ToolSettings::zoomToFit, &ToolSettings::setZoomToFit});
    // Runs after the setting has been handled, so the fit can go by the new value.
    fit(false);
}

void EditorWindowController::toggleShrinkToFit(QAction *)
{
    toggleSetting(*ToolSettings::shared(), {&ToolSettings::shrinkToFit, &ToolSettings::setShrinkToFit});
    fit(false);
}

void EditorWindowController::toggleGrid(QAction *)
{
    ToolSettings &settings = *ToolSettings::shared();
    settings.setShowGrid(!settings.showGrid());
    // The setting is changed even without a canvas; just the redraw is skipped.
    if (m_canvasView)
        m_canvasView->redraw();
}
