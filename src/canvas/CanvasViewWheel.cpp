// The scroll wheel and the pinch: zooming about the pointer, browsing in viewer mode, or left to
// the scroll view to scroll; and the viewer's browse keys.
#include "canvas/CanvasView.h"

#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <climits>
#include <cmath>

bool CanvasView::handleWheelEvent(const QWheelEvent &event, QPointF widgetPosition)
{
    return handleWheel(m_wheelConverter.convert(event, viewPointOfWidget(widgetPosition)));
}

// Returns true when the wheel is used up here and false to let it scroll. Ctrl or Alt is tested
// first, so it wins over Shift.
bool CanvasView::handleWheel(const WheelRecord &wheel)
{
    if (wheel.modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        // A precise dy of 20 gives 1 + 0.2 = 1.2, a coarse dy of -1 gives 0.9. The clamp keeps a
        // large negative dy from making the factor zero or negative.
        const double factor = std::clamp(1 + wheel.dy * (wheel.precise ? 0.01 : 0.1), 0.5, 2.0);
        m_status.setFitsWindow(false);
        setZoom(m_zoom * factor, wheel.anchor);
        return true;
    }
    if (wheel.modifiers & Qt::ShiftModifier)
        return false;
    const bool browsing = browsesInViewer();
    if (!wheel.gesture) {
        if (browsing) {
            if (wheel.momentum)
                return m_status.fitsWindow();
            return browseByWheel(wheel);
        }
        if (wheel.momentum || (wheel.dy == 0 && !wheel.partial))
            return false;
        // The wheel is swallowed during a drag, so the zoom does not change under it.
        if (!CanvasDrag::isNone(m_drag) || wheel.partial)
            return true;
        // dy cannot be 0 here. A precise dy of 10 is one step of 1.15; a coarse dy of 0.2 is
        // raised to a full step, and 3 steps, about 1.52 times, is the most one event gives.
        const double power = wheel.precise ? std::clamp(wheel.dy / 10, -3.0, 3.0)
                             : wheel.dy > 0 ? std::clamp(wheel.dy, 1.0, 3.0)
                                            : std::clamp(wheel.dy, -3.0, -1.0);
        m_status.setFitsWindow(false);
        setZoom(m_zoom * std::pow(1.15, power), wheel.anchor);
        return true;
    }
    // A touchpad gesture scrolls, except that it browses a fitted picture in viewer mode.
    if (!browsing || !m_status.fitsWindow())
        return false;
    return browseByWheel(wheel);
}

bool CanvasView::browseByWheel(const WheelRecord &wheel)
{
    if (wheel.momentum)
        return true;
    int steps = m_wheelSteps.steps(wheel.precise, wheel.dy, wheel.time);
    // Zero steps still counts as handled, so the turn does not scroll the picture as well.
    if (steps == 0)
        return true;
    if (m_settings->reverseBrowsing())
        steps = -steps;
    onBrowse(steps);
    return true;
}

// Testing onBrowse here lets browseKey and browseByWheel call it unchecked, so handleWheel must
// ask this before it calls browseByWheel.
bool CanvasView::browsesInViewer() const
{
    // Whether a picture still opening may be stepped away from is the window's to say.
    return m_status.viewing() && !m_status.isWelcome() && onBrowse && !isEditingText() && !m_status.adjusting()
           && !m_cropRect && !m_model.floating && m_model.selectedObjects().isEmpty() && !hasAttachedSheet()
           && CanvasDrag::isNone(m_drag);
}

bool CanvasView::browseKey(int key)
{
    if (!browsesInViewer())
        return false;
    // Only the vertical keys follow the setting: reversed, Up sends -(-1) = 1, while Left still
    // sends -1.
    const int along = m_settings->reverseBrowsing() ? -1 : 1;
    switch (key) {
    case Qt::Key_Home:
        // Home and End send the int limits instead of a distance, so plain addition to an index
        // could overflow.
        onBrowse(INT_MIN);
        return true;
    case Qt::Key_End:
        onBrowse(INT_MAX);
        return true;
    case Qt::Key_Left:
        onBrowse(-1);
        return true;
    case Qt::Key_Right:
        onBrowse(1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        onBrowse(-along);
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        onBrowse(along);
        return true;
    default:
        return false;
    }
}

bool CanvasView::magnify(const QNativeGestureEvent &event)
{
    if (event.gestureType() != Qt::ZoomNativeGesture)
        return false;
    m_status.setFitsWindow(false);
    setZoom(m_zoom * (1 + event.value()), viewPointOfWidget(event.position()));
    return true;
}
