#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QVideoSink;

// The view a video's frames are painted in, as the stage and the preview hold it. The surface
// that paints frames is made with the player, in the video module (see VideoModule); this one,
// made while there is no module, is black. It takes no keyboard focus, so keys stay with the
// canvas; a click runs onClick (a double click once), the wheel goes to the canvas view while
// there is one, and a right-click shows the menu the closure gives.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    // The video module's surface; a black one when the module can't be had.
    static VideoSurface *make(QWidget *parent);

    explicit VideoSurface(QWidget *parent = nullptr);
    ~VideoSurface() override;

    // The sink whose frames are shown (none shows black); `fullRange` is what the video's own
    // header says of its samples.
    virtual void setPlayer(QVideoSink *sink, bool fullRange = false);
    // The canvas view that wheel events go to; held weakly.
    void setCanvas(QWidget *canvas) { m_canvas = canvas; }
    QWidget *canvas() const { return m_canvas; }

    std::function<void()> onClick;
    std::function<QMenu *()> contextMenu;

    // The newest frame converted for painting, with the colours its format names (null before
    // the first).
    virtual const QImage &shownImage() const;
    // Where a picture of that size is painted: fitted with its aspect kept, centred.
    QRectF fittedRect(const QSizeF &picture) const;

Q_SIGNALS:
    // A frame has been painted.
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_canvas;
};
