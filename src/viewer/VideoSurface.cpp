/*
 * Supplies the module's surface or, failing that, this plain widget, which ignores its sink and
 * paints itself black.
 */
#include "viewer/VideoSurface.h"

#include "viewer/VideoModule.h"

#include <QPainter>

VideoSurface *VideoSurface::make(QWidget *parent)
{
    if (Result<VideoParts *> parts = VideoModule::parts())
        return (*parts)->makeSurface(parent);
    return new VideoSurface(parent);
}

VideoSurface::VideoSurface(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // paintEvent covers the whole rectangle, so Qt need not fill a background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::setPlayer(QVideoSink *, bool)
{
}

const QImage &VideoSurface::shownImage() const
{
    static const QImage none;
    return none;
}

QRectF VideoSurface::fittedRect(const QSizeF &picture) const
{
    if (picture.isEmpty())
        return {};
    // A 1920×1080 picture in an 800×600 widget becomes 800×450, placed at (0, 75).
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}
