#include "canvas/CanvasScrollView.h"

#include "canvas/CanvasView.h"
#include "canvas/CenteringClipView.h"
#include "platform/Rounding.h"

#include <QApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

CanvasScrollView::CanvasScrollView(QWidget *parent)
    : QAbstractScrollArea(parent),
      m_horizontal(new QScrollBar(Qt::Horizontal, this)),
      m_vertical(new QScrollBar(Qt::Vertical, this))
{
    setFrameShape(QFrame::NoFrame);
    setViewport(new CenteringClipView);
    // The scroll area's own bars would take room from the clip; ours lie over it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QScrollBar *bar : {m_horizontal, m_vertical}) {
        bar->setSingleStep(10);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &CanvasScrollView::barMoved);
    }
}

CenteringClipView *CanvasScrollView::clipView() const
{
    return static_cast<CenteringClipView *>(viewport());
}

void CanvasScrollView::setDocumentView(CanvasView *view)
{
    clipView()->setDocumentView(view);
}

CanvasView *CanvasScrollView::documentView() const
{
    return clipView()->documentView();
}

void CanvasScrollView::reflectScrolledClipView()
{
    if (m_reflecting)
        return;
    m_reflecting = true;
    CenteringClipView *clip = clipView();
    const QSizeF document = clip->documentView() ? clip->documentView()->frameSize() : QSizeF();
    const QRectF bounds = clip->bounds();
    // The vertical bar counts from the top, the origin from the bottom.
    const int hMax = std::max(0, Rounding::roundToInt(document.width() - bounds.width()));
    const int vMax = std::max(0, Rounding::roundToInt(document.height() - bounds.height()));
    const int hValue = std::clamp(Rounding::roundToInt(bounds.x()), 0, hMax);
    const int vValue = std::clamp(Rounding::roundToInt(document.height() - bounds.height() - bounds.y()), 0, vMax);
    for (auto [bar, max, value, page] : {std::tuple{m_horizontal, hMax, hValue, bounds.width()},
                                          std::tuple{m_vertical, vMax, vValue, bounds.height()}}) {
        const QSignalBlocker blocker(bar);
        bar->setRange(0, max);
        bar->setPageStep(std::max(1, Rounding::roundToInt(page)));
        bar->setValue(value);
        bar->setVisible(max > 0);
    }
    placeBars();
    m_reflecting = false;
}

void CanvasScrollView::barMoved()
{
    if (m_reflecting)
        return;
    CenteringClipView *clip = clipView();
    const QSizeF document = clip->documentView() ? clip->documentView()->frameSize() : QSizeF();
    QRectF proposed = clip->bounds();
    proposed.moveLeft(m_horizontal->value());
    proposed.moveTop(document.height() - proposed.height() - m_vertical->value());
    clip->setBoundsOrigin(clip->constrainBoundsRect(proposed).topLeft());
}

void CanvasScrollView::placeBars()
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_vertical);
    const bool both = !m_horizontal->isHidden() && !m_vertical->isHidden();
    const int corner = both ? extent : 0;
    m_horizontal->setGeometry(0, height() - extent, width() - corner, extent);
    m_vertical->setGeometry(width() - extent, 0, extent, height() - corner);
    m_horizontal->raise();
    m_vertical->raise();
}

void CanvasScrollView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeBars();
}

bool CanvasScrollView::viewportEvent(QEvent *event)
{
    // The clip paints and lays itself out; the scroll area's own handlers would swallow both.
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
        return false;
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void CanvasScrollView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (CanvasView *canvas = documentView()) {
        // Over the backdrop too: the position as a point of the canvas widget.
        if (canvas->handleWheelEvent(*event, canvas->mapFrom(viewport(), event->position())))
            return;
    }
    scrollByWheel(*event);
}

void CanvasScrollView::scrollByWheel(const QWheelEvent &event)
{
    // Points from a touchpad or a smooth wheel; a notch of a classic wheel is a few lines.
    QPointF delta = event.pixelDelta();
    if (delta.isNull())
        delta = QPointF(event.angleDelta()) / 120.0 * QApplication::wheelScrollLines() * m_vertical->singleStep();
    // Shift turns a vertical wheel sideways, as desktops do.
    if ((event.modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    if (delta.isNull())
        return;
    CenteringClipView *clip = clipView();
    // Turning the wheel away shows what lies above (the origin is y-up) or to the left.
    QRectF proposed = clip->bounds();
    proposed.moveTopLeft(proposed.topLeft() + QPointF(-delta.x(), delta.y()));
    clip->setBoundsOrigin(clip->constrainBoundsRect(proposed).topLeft());
    reflectScrolledClipView();
}
