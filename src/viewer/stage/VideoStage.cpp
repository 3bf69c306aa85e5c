#include "viewer/stage/VideoStage.h"

#include "viewer/VideoPlayback.h"
#include "viewer/VideoSurface.h"
#include "viewer/stage/FailureNotice.h"
#include "viewer/stage/LargePlayButton.h"
#include "viewer/stage/VideoControls.h"
#include "viewer/stage/WheelPassage.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int sideInset = 24;
constexpr int bottomInset = 14;

} // namespace

VideoStage::VideoStage(const std::shared_ptr<VideoPlayback> &playback, std::function<void()> editFrame, QWidget *canvas,
                       std::function<QMenu *()> menu, QWidget *parent)
    : QWidget(parent), m_playback(playback.get()), m_canvas(canvas)
{
    setFocusPolicy(Qt::NoFocus);

    m_surface = VideoSurface::make(this);
    // Black from the first frame on (see paintEvent).
    connect(m_surface, &VideoSurface::painted, this, [this] {
        if (std::exchange(m_framed, true))
            return;
        // Nothing below shows from now on: frames repaint the surface alone.
        setAttribute(Qt::WA_OpaquePaintEvent);
        update();
    });
    m_surface->setPlayer(playback ? playback->player() : nullptr, playback && playback->source().fullRange);
    m_surface->setCanvas(canvas);
    m_surface->contextMenu = std::move(menu);
    m_surface->onClick = [this] { toggle(); };

    m_notice = new FailureNotice(this);
    m_play = new LargePlayButton(this);
    connect(m_play, &LargePlayButton::clicked, this, &VideoStage::toggle);
    m_controls = new VideoControls(playback.get(), std::move(editFrame), this);
    // The scrubber among them: a wheel over the bar browses, it never moves the video.
    m_controls->installEventFilter(this);
    for (QWidget *control : m_controls->findChildren<QWidget *>())
        control->installEventFilter(this);

    if (VideoPlayback *observed = playback.get())
        for (auto signal : {&VideoPlayback::speedChanged, &VideoPlayback::timeChanged, &VideoPlayback::failedChanged})
            connect(observed, signal, this, &VideoStage::refresh);
    refresh();
}

bool VideoStage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        event->accept();
        WheelPassage::pass(*static_cast<QWheelEvent *>(event), m_canvas);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoStage::toggle()
{
    if (m_playback)
        m_playback->setSpeed(m_playback->speed() == 0 ? 1 : 0);
}

void VideoStage::refresh()
{
    VideoPlayback *playback = m_playback;
    const bool failed = playback && playback->failed();
    const bool resting = playback && !failed && playback->speed() == 0 && playback->time() < 0.05;
    m_notice->setVisible(failed);
    m_play->setVisible(resting);
    update();
}

void VideoStage::layOut()
{
    m_surface->setGeometry(rect());
    const QSize notice = m_notice->sizeHint();
    m_notice->setGeometry(QRect(QPoint((width() - notice.width()) / 2, (height() - notice.height()) / 2), notice));
    m_play->move((width() - m_play->width()) / 2, (height() - m_play->height()) / 2);
    const int barWidth = std::max(0, std::min(VideoControls::maximumBarWidth, width() - 2 * sideInset));
    const int barHeight = m_controls->sizeHint().height();
    m_controls->setGeometry((width() - barWidth) / 2, height() - bottomInset - barHeight, barWidth, barHeight);
}

int VideoStage::barClearance() const
{
    constexpr int gap = 10;
    return bottomInset + m_controls->sizeHint().height() + gap;
}

void VideoStage::paintEvent(QPaintEvent *)
{
    // Black behind everything, painted rather than set in the palette, which the notice and
    // the bar inherit for their light or dark look; while the player has shown no frame yet
    // the canvas's poster of the video shows instead, unless the player failed.
    if (!m_framed && !(m_playback && m_playback->failed()))
        return;
    QPainter(this).fillRect(rect(), Qt::black);
}

void VideoStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}
