#pragma once

#include <QImage>
#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

#include <functional>
#include <memory>

class FrameConversionQueue;

class QMenu;
class QVideoSink;

// The view the player's frames are painted in: the newest frame of its sink, fitted with its
// aspect kept, the rest black; before the first frame it paints nothing, so what is below it
// (the video's poster on the canvas) shows until the player takes over. It takes no keyboard focus, so keys stay with the canvas; a
// click runs onClick (a double click once), the wheel goes to the canvas view while there is
// one, and a right-click shows the menu the closure gives.
class PlayerSurface : public QWidget {
    Q_OBJECT
public:
    explicit PlayerSurface(QWidget *parent = nullptr);
    ~PlayerSurface() override;

    // The sink whose frames are shown (none shows black); `fullRange` is what the video's own
    // header says of its samples.
    void setPlayer(QVideoSink *sink, bool fullRange = false);
    // The canvas view that wheel events go to; held weakly.
    void setCanvas(QWidget *canvas) { m_canvas = canvas; }
    QWidget *canvas() const { return m_canvas; }

    std::function<void()> onClick;
    std::function<QMenu *()> contextMenu;

    // The newest frame converted for painting, with the colours its format names (null before
    // the first).
    const QImage &shownImage() const { return m_shown; }
    // Where a picture of that size is painted.
    QRectF fittedRect(const QSizeF &picture) const;

Q_SIGNALS:
    // A frame has been painted.
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_frames;
    // Frames are converted on a worker, the newest first; the surface paints what comes back.
    std::unique_ptr<FrameConversionQueue> m_conversions;
    QImage m_shown;
    QPointer<QWidget> m_canvas;
    // Qt has no click count: the release after a double click's second press is not a click.
    bool m_afterDoubleClick = false;
};
