// Snapping moved rects to the guides, and resizing the canvas by its eight handles with the
// overlay that shows the new size while dragging.
#include "canvas/CanvasView.h"

#include "canvas/CanvasResizeOverlay.h"
#include "canvas/CanvasScrollView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasAnchor.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QMouseEvent>

#include <algorithm>
#include <array>

namespace {

constexpr double largestSide = 20000;

// The anchor opposite each handle: the picture stays put there.
constexpr std::array<CanvasAnchor, 8> anchorOpposite = {
    CanvasAnchor::topRight, CanvasAnchor::top,    CanvasAnchor::topLeft,     CanvasAnchor::left,
    CanvasAnchor::bottomLeft, CanvasAnchor::bottom, CanvasAnchor::bottomRight, CanvasAnchor::right,
};

double wholeSide(double side)
{
    return std::isfinite(side) ? std::clamp(Rounding::roundHalfAway(side), 1.0, largestSide) : 1.0;
}

} // namespace

QPointF CanvasView::snapOffset(const QSet<QUuid> &excluded, Qt::KeyboardModifiers modifiers, const QRectF &rect)
{
    if (!m_settings->snaps() || (modifiers & Qt::ControlModifier)) {
        if (m_guideLines.x || m_guideLines.y) {
            m_guideLines = {};
            redraw();
        }
        return {0, 0};
    }
    if (!m_guides) {
        // Once per gesture, so the moved objects never snap to themselves.
        m_guides = m_model.snapGuides(excluded);
        ++m_guideGatherings;
    }
    const SnapGuides::Snap snap = m_guides->snap(rect, 6 / m_zoom);
    const GuideLines lines{snap.xGuide, snap.yGuide};
    if (lines != m_guideLines) {
        m_guideLines = lines;
        redraw();
    }
    return {Rounding::roundHalfAway(snap.dx), Rounding::roundHalfAway(snap.dy)};
}

QRectF CanvasView::canvasResizeRect(int handle, bool keepRatio, QPointF start, QPointF current) const
{
    const double w = m_model.width;
    const double h = m_model.height;
    const double dx = current.x() - start.x();
    const double dy = current.y() - start.y();
    double width = w;
    double height = h;
    if (handle == 2 || handle == 3 || handle == 4)
        width = w + dx;
    else if (handle == 0 || handle == 6 || handle == 7)
        width = w - dx;
    if (handle == 4 || handle == 5 || handle == 6)
        height = h + dy;
    else if (handle == 0 || handle == 1 || handle == 2)
        height = h - dy;
    if (keepRatio && handle % 2 == 0) {
        const double s = std::max(width / w, height / h);
        width = s * w;
        height = s * h;
    }
    width = wholeSide(width);
    height = wholeSide(height);
    // The sides not dragged stay where they are.
    const double x = handle == 0 || handle == 6 || handle == 7 ? w - width : 0;
    const double y = handle == 0 || handle == 1 || handle == 2 ? h - height : 0;
    return QRectF(x, y, width, height);
}

void CanvasView::showResizeOverlay(std::optional<QRectF> rect)
{
    CanvasScrollView *scroll = scrollView();
    CanvasResizeOverlay *overlay = m_resizeOverlay.data();
    if (!overlay)
        return;
    if (!rect || !scroll) {
        // Back to its place as a hidden child of the canvas.
        if (overlay->parentWidget() != this) {
            overlay->hide();
            overlay->setParent(this);
        }
        overlay->hide();
        selectionDidChange();
        return;
    }
    if (overlay->parentWidget() != scroll) {
        overlay->setParent(scroll);
        redraw();
    }
    overlay->setGeometry(scroll->rect());
    const QRectF inWidget = viewFlip().toWidget(viewRect(*rect));
    overlay->box = QRectF(mapTo(scroll, inWidget.topLeft()), inWidget.size());
    overlay->label = QStringLiteral("%1 × %2").arg(qint64(rect->width())).arg(qint64(rect->height()));
    overlay->show();
    overlay->raise();
    overlay->update();
    m_status.setSelectionSize(rect->size());
}

void CanvasView::finish(const CanvasDrag::ResizeCanvas &state, const QMouseEvent &release)
{
    showResizeOverlay(std::nullopt);
    const QPointF p = canvasPoint(viewPointOfWidget(release.position()));
    const QRectF r = canvasResizeRect(state.handle, release.modifiers() & Qt::ShiftModifier, state.start, p);
    if (state.handle < 0 || state.handle >= int(anchorOpposite.size()))
        return;
    // Also for an unchanged size; the model refuses that, and sizes past its limits, itself.
    m_model.resizeCanvas(int(r.width()), int(r.height()), anchorOpposite[std::size_t(state.handle)], std::nullopt);
}
