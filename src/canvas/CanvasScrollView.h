#pragma once

#include <QAbstractScrollArea>

class CanvasView;
class CenteringClipView;
class QScrollBar;

// The scroll view around the canvas: its viewport is a CenteringClipView covering the whole
// scroll view, and its two bars lie over the clip's edges, shown only while there is something
// to scroll. So a fitted picture never brings bars that would make it no longer fit. Our own,
// not QScrollArea: that one's alignment centring breaks zooming about a point and the overhang
// shift.
class CanvasScrollView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CanvasScrollView(QWidget *parent = nullptr);

    CenteringClipView *clipView() const;
    // The canvas becomes the clip's document view.
    void setDocumentView(CanvasView *view);
    CanvasView *documentView() const;

    // The bars over the clip.
    QScrollBar *horizontalBar() const { return m_horizontal; }
    QScrollBar *verticalBar() const { return m_vertical; }

    // The bars take the clip's origin and the document's size. Moving a bar sets the origin
    // back through the clip's constraint.
    void reflectScrolledClipView();

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Every wheel event over the clip goes to the canvas first (zoom, browse); only what it
    // declines scrolls.
    void wheelEvent(QWheelEvent *event) override;

private:
    void barMoved();
    void scrollByWheel(const QWheelEvent &event);
    void placeBars();

    QScrollBar *m_horizontal;
    QScrollBar *m_vertical;
    bool m_reflecting = false;
};
