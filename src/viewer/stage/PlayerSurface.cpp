#include "viewer/stage/PlayerSurface.h"

#include "platform/StartupMarks.h"
#include "viewer/stage/FrameConversionQueue.h"
#include "viewer/stage/WheelPassage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QVideoSink>
#include <QWheelEvent>

PlayerSurface::PlayerSurface(QWidget *parent) : VideoSurface(parent)
{
    // Nothing of its own until the first frame (the stand-in it replaces is opaque black).
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_conversions = std::make_unique<FrameConversionQueue>([this](QImage picture) {
        std::swap(m_shown, picture);
        // From its first frame on the player covers what is below (the poster).
        setAttribute(Qt::WA_OpaquePaintEvent);
        update();
        return picture;
    });
}

PlayerSurface::~PlayerSurface() = default;

void PlayerSurface::setPlayer(QVideoSink *sink, bool fullRange)
{
    m_conversions->setFullRange(fullRange);
    if (sink == m_sink)
        return;
    disconnect(m_frames);
    m_sink = sink;
    m_conversions->clear();
    m_shown = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (sink)
        // Back ends deliver frames on the main thread or a worker of their own: with this
        // surface as the context they are handed over to ours, and from here to the converter.
        m_frames = connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // A stopped player sends an empty frame: the last one stays on screen.
            if (frame.isValid())
                m_conversions->offer(frame);
        });
    update();
}

void PlayerSurface::paintEvent(QPaintEvent *)
{
    // Until the player's first frame the poster below shows through.
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(QSizeF(m_shown.size())), m_shown);
    KOLVANE_STARTUP_MARK_ONCE("first video frame painted");
    Q_EMIT painted();
}

void PlayerSurface::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PlayerSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_afterDoubleClick = true;
    event->accept();
}

void PlayerSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (std::exchange(m_afterDoubleClick, false))
        return;
    if (onClick && rect().contains(event->position().toPoint()))
        onClick();
}

void PlayerSurface::wheelEvent(QWheelEvent *event)
{
    event->accept();
    WheelPassage::pass(*event, canvas());
}

void PlayerSurface::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    QMenu *menu = contextMenu ? contextMenu() : nullptr;
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
