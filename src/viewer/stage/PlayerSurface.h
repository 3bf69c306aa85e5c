#pragma once

#include "viewer/VideoSurface.h"

#include <QImage>
#include <QPointer>
#include <QVideoFrame>

#include <memory>

class FrameConversionQueue;

class QVideoSink;

// The surface of the video module's player: the newest frame of its sink, fitted with its
// aspect kept, the rest black; before the first frame it paints nothing, so what is below it
// (the video's poster on the canvas) shows until the player takes over.
class PlayerSurface : public VideoSurface {
    Q_OBJECT
public:
    explicit PlayerSurface(QWidget *parent = nullptr);
    ~PlayerSurface() override;

    void setPlayer(QVideoSink *sink, bool fullRange = false) override;
    const QImage &shownImage() const override { return m_shown; }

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
    // Qt has no click count: the release after a double click's second press is not a click.
    bool m_afterDoubleClick = false;
};
