#pragma once

// Reaches the canvas's state fields that later gestures fill, so tests can set them directly.

#include "canvas/CanvasView.h"

#include <QTimer>

struct CanvasViewProbe {
    static CanvasView::Drag &drag(CanvasView &v) { return v.m_drag; }
    static std::optional<QPainterPath> &previewOutline(CanvasView &v) { return v.m_previewOutline; }
    static std::optional<MarkObject> &shownObject(CanvasView &v) { return v.m_shownObject; }
    static std::optional<QRectF> &cropRect(CanvasView &v) { return v.m_cropRect; }
    static double &antsPhase(CanvasView &v) { return v.m_antsPhase; }
    static QTimer &antsTimer(CanvasView &v) { return *v.m_antsTimer; }
    static QTimer &playTimer(CanvasView &v) { return *v.m_playTimer; }
    static bool refitPending(CanvasView &v) { return v.m_refitPending; }
};
