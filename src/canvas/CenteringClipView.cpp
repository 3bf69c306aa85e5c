/*
 * Keeps a scroll origin for the canvas and turns it into the canvas widget's position. A new
 * document, a changed document size and a resize of the clip all take the same path: the origin is
 * constrained, the widget is moved, and the parent scroll view is told. Setting the origin
 * directly only stores it and moves the widget, so such a caller has to constrain it first and
 * update the scroll view itself.
 */
#include "canvas/CenteringClipView.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "panels/palette/Palette.h"
#include "platform/Rounding.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

CenteringClipView::CenteringClipView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void CenteringClipView::setDocumentView(CanvasView *view)
{
    m_document = view;
    if (view) {
        // setParent() hides the widget, so show() has to follow it.
        view->setParent(this);
        view->show();
    }
    documentFrameDidChange();
}

QRectF CenteringClipView::bounds() const
{
    return QRectF(m_origin, QSizeF(width(), height()));
}

QPointF CenteringClipView::displayedOrigin() const
{
    return QPointF(Rounding::roundToInt(m_origin.x()), Rounding::roundToInt(m_origin.y()));
}

QRectF CenteringClipView::constrainBoundsRect(const QRectF &proposed) const
{
    QRectF r = proposed;
    if (!m_document)
        return r;
    const QSizeF document = m_document->frameSize();
    // The inner max keeps the upper limit from dropping below 0, which std::clamp does not allow.
    // A smaller document gets 0 here and is then centred: 100 wide in a clip of 300 gives (100 -
    // 300) / 2 = -100.
    r.moveLeft(std::clamp(r.x(), 0.0, std::max(0.0, document.width() - r.width())));
    r.moveTop(std::clamp(r.y(), 0.0, std::max(0.0, document.height() - r.height())));
    if (document.width() < r.width())
        r.moveLeft((document.width() - r.width()) / 2);
    if (document.height() < r.height())
        r.moveTop((document.height() - r.height()) / 2);
    return r;
}

void CenteringClipView::setBoundsOrigin(QPointF origin)
{
    m_origin = origin;
    placeDocumentView();
}

void CenteringClipView::documentFrameDidChange()
{
    setBoundsOrigin(constrainBoundsRect(bounds()).topLeft());
    reflect();
}

void CenteringClipView::placeDocumentView()
{
    if (!m_document)
        return;
    // The origin is rounded once here; the document's events and updates all go through the
    // widget position this gives. Visible view point v lands at clip row height − (v − origin).
    const QPointF shown = displayedOrigin();
    // Turns y-up into Qt's y-down: with a clip 300 high, a document 500 high and origin y 0, the
    // top is at -200 and the bottom edges meet. Origin y 50 moves the document down to -150.
    m_document->move(-int(shown.x()), height() - m_document->height() + int(shown.y()));
}

void CenteringClipView::reflect()
{
    if (auto *scroll = qobject_cast<CanvasScrollView *>(parentWidget()))
        scroll->reflectScrolledClipView();
}

void CenteringClipView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Palette::backdrop.resolve(palette()));
}

void CenteringClipView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bottom-left of the visible part stays put, as the clip's y-up origin says.
    documentFrameDidChange();
}
