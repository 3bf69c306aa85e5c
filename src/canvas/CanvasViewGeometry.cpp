// Mapping canvas pixels to view points, the frame size, zooming and fitting.
#include "canvas/CanvasView.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CenteringClipView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

constexpr double minZoom = 0.02;
constexpr double maxZoom = 64;

// Whole widget pixels for a frame side (the frame stays a double).
int widgetSide(double side)
{
    if (!std::isfinite(side) || side <= 0)
        return 0;
    return static_cast<int>(std::min(std::ceil(side), double(QWIDGETSIZE_MAX)));
}

} // namespace

QPointF CanvasView::viewPoint(QPointF c) const
{
    return {m_pad + (m_overhang.left + c.x()) * m_zoom, m_pad + (m_overhang.bottom + c.y()) * m_zoom};
}

QPointF CanvasView::canvasPoint(QPointF v) const
{
    return {(v.x() - (m_overhang.left * m_zoom + m_pad)) / m_zoom,
            (v.y() - (m_overhang.bottom * m_zoom + m_pad)) / m_zoom};
}

QRectF CanvasView::viewRect(const QRectF &r) const
{
    return {m_overhang.left * m_zoom + m_pad + r.x() * m_zoom, m_overhang.bottom * m_zoom + m_pad + r.y() * m_zoom,
            r.width() * m_zoom, r.height() * m_zoom};
}

QRectF CanvasView::pictureRect() const
{
    return viewRect(QRectF(0, 0, m_model.width, m_model.height));
}

QRectF CanvasView::dirtyRect(const QRectF &canvasRect) const
{
    return viewRect(canvasRect).adjusted(-3, -3, 3, 3);
}

void CanvasView::updateFrameSize()
{
    const QSizeF size((m_model.width + m_overhang.left + m_overhang.right) * m_zoom + 2 * m_pad,
                      (m_model.height + m_overhang.bottom + m_overhang.top) * m_zoom + 2 * m_pad);
    if (size.width() != m_frameSize.width() || size.height() != m_frameSize.height()) {
        m_frameSize = size;
        resize(widgetSide(size.width()), widgetSide(size.height()));
        if (CenteringClipView *clip = clipView())
            clip->documentFrameDidChange();
    }
    redraw();
}

void CanvasView::scrollClipTo(QPointF origin)
{
    CenteringClipView *clip = clipView();
    if (!clip)
        return;
    QRectF proposed = clip->bounds();
    proposed.moveTopLeft(origin);
    clip->setBoundsOrigin(clip->constrainBoundsRect(proposed).topLeft());
    if (CanvasScrollView *scroll = scrollView())
        scroll->reflectScrolledClipView();
}

void CanvasView::updateOverhang()
{
    Overhang next;
    if (m_model.floating) {
        const QRectF r = m_model.floating->rect;  // y-up: top() is minY
        next.left = std::max(0.0, std::ceil(-r.left()));
        next.bottom = std::max(0.0, std::ceil(-r.top()));
        next.right = std::max(0.0, std::ceil(r.right() - m_model.width));
        next.top = std::max(0.0, std::ceil(r.bottom() - m_model.height));
    }
    if (next == m_overhang)
        return;
    const Overhang old = m_overhang;
    m_overhang = next;
    updateFrameSize();
    if (scrollView()) {
        // The picture's origin moves within the view; the clip moves with it so the picture
        // stays where it was on screen.
        const QPointF shift((next.left - old.left) * m_zoom, (next.bottom - old.bottom) * m_zoom);
        scrollClipTo(clipView()->boundsOrigin() + shift);
    }
    redraw();
    scheduleRefit();
}

void CanvasView::setZoom(double z, std::optional<QPointF> anchor)
{
    commitText();
    z = std::isnan(z) ? m_zoom : std::clamp(z, minZoom, maxZoom);
    CenteringClipView *clip = scrollView() ? clipView() : nullptr;
    if (!clip) {
        m_zoom = z;
        updateFrameSize();
        m_status.setZoom(z);
        return;
    }
    const QRectF bounds = clip->bounds();
    const QPointF a = anchor.value_or(bounds.center());
    const QPointF corner(m_overhang.left * m_zoom + m_pad, m_overhang.bottom * m_zoom + m_pad);
    const QPointF c = (a - corner) / m_zoom;  // the canvas point under the anchor
    // The anchor's place on screen, from where the document really shows (the origin rounded),
    // so the pixel under the pointer moves by less than half a point.
    const QPointF o = a - clip->displayedOrigin();
    m_zoom = z;
    updateFrameSize();
    const QPointF newCorner(m_overhang.left * z + m_pad, m_overhang.bottom * z + m_pad);
    scrollClipTo(newCorner + c * z - o);
    m_status.setZoom(z);
    redraw();
}

void CanvasView::fitToWindow(bool automatic)
{
    CanvasScrollView *scroll = scrollView();
    if (!scroll)
        return;
    const double w = scroll->width();
    const double h = scroll->height();
    const double fitX = std::max(w - 2 * m_pad - 1, 20.0) / (m_model.width + m_overhang.left + m_overhang.right);
    const double fitY = std::max(h - 2 * m_pad - 1, 20.0) / (m_model.height + m_overhang.bottom + m_overhang.top);
    const double f = std::min(fitX, fitY);
    double target = f;
    if (!m_fitsBothWays) {
        const bool fit = f > 1 ? m_settings->zoomToFit() : m_settings->shrinkToFit();
        if (!fit) {
            // A window resized at 100 % keeps its scroll position.
            if (automatic && std::abs(m_zoom - 1) <= 0.0001)
                return;
            target = 1;
        }
    }
    setZoom(target);
    CenteringClipView *clip = clipView();
    const QSizeF clipSize = clip->bounds().size();
    scrollClipTo(QPointF((m_frameSize.width() - clipSize.width()) / 2, (m_frameSize.height() - clipSize.height()) / 2));
}

void CanvasView::scheduleRefit()
{
    if (!m_status.fitsWindow() || m_refitPending)
        return;
    m_refitPending = true;
    // Several triggers in one turn fold into one fit of the final state.
    QMetaObject::invokeMethod(this, &CanvasView::refit, Qt::QueuedConnection);
}

void CanvasView::refit()
{
    m_refitPending = false;
    if (m_status.fitsWindow() && !isEditingText())
        fitToWindow(true);
}
