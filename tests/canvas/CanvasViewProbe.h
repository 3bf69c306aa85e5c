/*
 * Hands tests the canvas's own fields, mostly as references, so a value can be read or put in
 * place without the gesture that normally leads to it. It keeps no state and works on whichever
 * canvas it is given.
 */
#pragma once

// Reaches the canvas's state fields that later gestures fill, so tests can set them directly.

#include "canvas/CanvasResizeOverlay.h"
#include "canvas/CanvasTextView.h"
#include "canvas/FlippedView.h"
#include "canvas/CanvasView.h"

#include <QTimer>

// Writing through a reference skips the canvas's own methods, so nothing that goes with a change,
// such as a repaint, happens by itself. A reference also follows the field: what it shows can
// change with the next event, so tests check it before going on.
struct CanvasViewProbe {
    static CanvasView::Drag &drag(CanvasView &v) { return v.m_drag; }
    static std::optional<QPainterPath> &previewOutline(CanvasView &v) { return v.m_previewOutline; }
    static std::optional<MarkObject> &shownObject(CanvasView &v) { return v.m_shownObject; }
    static std::optional<QRectF> &cropRect(CanvasView &v) { return v.m_cropRect; }
    static double &antsPhase(CanvasView &v) { return v.m_antsPhase; }
    static QTimer &antsTimer(CanvasView &v) { return *v.m_antsTimer; }
    static QTimer &playTimer(CanvasView &v) { return *v.m_playTimer; }
    // Given by value, as are the render count and the text origin, so tests can watch these but
    // not set them.
    static bool refitPending(CanvasView &v) { return v.m_refitPending; }
    static std::optional<DrawSpec> &pending(CanvasView &v) { return v.m_pending; }
    static std::optional<MarkObject> &pendingObject(CanvasView &v) { return v.m_pendingObject; }
    static std::optional<QImage> &pendingBlur(CanvasView &v) { return v.m_pendingBlur; }
    static CanvasView::GuideLines &guideLines(CanvasView &v) { return v.m_guideLines; }
    static std::optional<QPointF> &hoverView(CanvasView &v) { return v.m_hoverView; }
    static bool &spaceDown(CanvasView &v) { return v.m_spaceDown; }
    static QSet<int> &shownCanvasHandles(CanvasView &v) { return v.m_shownCanvasHandles; }
    static CanvasResizeOverlay &resizeOverlay(CanvasView &v) { return *v.m_resizeOverlay; }
    static std::optional<CanvasView::ScreenCopy> &screenCopyCache(CanvasView &v) { return v.m_screenCopyCache; }
    static int screenCopyRenders(CanvasView &v) { return v.m_screenCopyRenders; }
    static std::mt19937 &sprayRandom(CanvasView &v) { return v.m_sprayRandom; }
    static QTimer &sprayTimer(CanvasView &v) { return *v.m_sprayTimer; }
    static QPointF &sprayPoint(CanvasView &v) { return v.m_sprayPoint; }
    static Tool &dragTool(CanvasView &v) { return v.m_dragTool; }
    static bool &useSecondary(CanvasView &v) { return v.m_useSecondary; }
    static std::optional<CanvasView::Retyping> &retyping(CanvasView &v) { return v.m_retyping; }
    static QPointF textOrigin(CanvasView &v) { return v.m_textOrigin; }
    // A plain pointer that may be null, so test it before use.
    static QWidget *textHost(CanvasView &v) { return v.m_textHost.data(); }
};
