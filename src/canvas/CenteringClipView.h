#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class CanvasView;

// The viewport of the canvas scroll view: it shows a part of its document view (the canvas)
// and keeps a document smaller than itself centred. Its bounds are in the document's y-up
// points; the origin is a double and goes negative while centring, so zooming about a point and
// the overhang shift keep sub-point positions. It paints the backdrop around the document.
class CenteringClipView : public QWidget {
    Q_OBJECT

public:
    explicit CenteringClipView(QWidget *parent = nullptr);

    // Makes `view` the document (a child of this clip) and places it.
    void setDocumentView(CanvasView *view);
    CanvasView *documentView() const { return m_document; }

    // The visible part of the document: origin in the document's y-up points, size the clip's.
    QRectF bounds() const;
    QPointF boundsOrigin() const { return m_origin; }
    // Where the document really shows: the origin rounded once to whole points.
    QPointF displayedOrigin() const;
    // The usual clamp into the document, then, per axis, a document narrower (lower) than the
    // proposal is centred with a negative origin.
    QRectF constrainBoundsRect(const QRectF &proposed) const;
    // Takes the origin as given (callers constrain first) and moves the document.
    void setBoundsOrigin(QPointF origin);

    // The document's frame size changed: the origin is constrained again and the bars follow.
    void documentFrameDidChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeDocumentView();
    void reflect();

    QPointer<CanvasView> m_document;
    QPointF m_origin;
};
