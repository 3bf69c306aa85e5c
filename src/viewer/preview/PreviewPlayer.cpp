/*
 * Stacks a video surface over a bar of play, scrubber and mute, and keeps that bar in step with
 * one player it refers to but does not own. Clicks and the release of the scrubber only send
 * requests to the player; icons and slider position follow when the player's signals lead back
 * into refresh and refreshTime. setPlayer moves those connections from one player to the next and
 * puts in the video module's surface the first time there is one. Until frames cover it,
 * paintEvent draws the poster underneath.
 */
#include "viewer/preview/PreviewPlayer.h"

#include "panels/palette/Symbols.h"
#include "viewer/VideoPlayback.h"
#include "viewer/VideoSurface.h"
#include "viewer/stage/ScrubberStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QToolButton *barButton(const char *symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(22, 20);
    button->setIconSize(QSize(13, 13));
    button->setIcon(symbolIcon(QString::fromLatin1(symbol)));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// Slider positions are whole milliseconds: 2.5 s becomes 2500, a negative time 0, and a time too
// long for an int stops at the largest one. NaN and infinity are turned away first, since clamping
// does not catch NaN and converting it to int is undefined.
int toMilliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    return int(std::clamp(std::round(seconds * 1000), 0.0, double(std::numeric_limits<int>::max())));
}

} // namespace

PreviewPlayer::PreviewPlayer(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto *column = m_column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // A picture's preview loads no player: the module's surface comes with the first video.
    m_surface = new VideoSurface(this);
    column->addWidget(m_surface, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    m_play = barButton("play.fill", this);
    m_scrubber = new QSlider(Qt::Horizontal, this);
    m_scrubber->setFocusPolicy(Qt::NoFocus);
    m_scrubber->setAccessibleName(QStringLiteral("Position"));
    // Owned by the scrubber; on the application's style, which it does not own.
    auto *scrubberStyle = new ScrubberStyle;
    scrubberStyle->setParent(m_scrubber);
    m_scrubber->setStyle(scrubberStyle);
    m_mute = barButton("speaker.wave.2.fill", this);
    bar->addWidget(m_play);
    bar->addWidget(m_scrubber, 1);
    bar->addWidget(m_mute);
    column->addLayout(bar);

    connect(m_play, &QToolButton::clicked, this, [this] {
        // A speed other than 0 counts as playing, so a click pauses it; the next click resumes at
        // speed 1, whatever the speed was before.
        if (m_player)
            m_player->setSpeed(m_player->speed() == 0 ? 1 : 0);
    });
    connect(m_mute, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->setMuted(!m_player->muted());
    });
    connect(m_scrubber, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_scrubber, &QSlider::sliderReleased, this, [this] {
        // Cleared before the seek, so that the time the player then reports reaches the slider
        // again. The clamp matters because the slider spans at least 100 ms: with a duration of 0
        // a release at 60 asks for 0 s, not 0.06 s.
        m_dragging = false;
        if (m_player)
            m_player->seekExactly(std::clamp(m_scrubber->sliderPosition() / 1000.0, 0.0, duration()));
    });
    refresh();
}

void PreviewPlayer::setPlayer(VideoPlayback *player)
{
    if (player == m_player)
        return;
    // Disconnected by handle, so only this widget's own links to the previous player go and a late
    // signal from it cannot refresh the bar.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_player = player;
    if (player && !m_surfaceOfModule) {
        VideoSurface *made = VideoSurface::make(this);
        // replaceWidget returns the old layout item, which the caller owns, and leaves the old
        // widget alive; hence two deletes. The module's surface then stays for later players and
        // for none.
        delete m_column->replaceWidget(m_surface, made);
        delete m_surface;
        m_surface = made;
        m_surfaceOfModule = true;
    }
    m_surface->setPlayer(player ? player->player() : nullptr);
    if (player) {
        for (auto signal : {&VideoPlayback::speedChanged, &VideoPlayback::readyChanged, &VideoPlayback::mutedChanged})
            m_connections.append(connect(player, signal, this, &PreviewPlayer::refresh));
        // Time changes often, so it updates the slider alone; the other signals redo the icons
        // too.
        m_connections.append(connect(player, &VideoPlayback::timeChanged, this, &PreviewPlayer::refreshTime));
    }
    refresh();
}

void PreviewPlayer::setPoster(const QImage &poster)
{
    if (poster.isNull() && m_poster.isNull())
        return;
    m_poster = poster;
    update(m_surface->geometry());
}

void PreviewPlayer::paintEvent(QPaintEvent *)
{
    // Below the surface, which paints nothing of its own before the player's first frame.
    if (m_poster.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(m_surface->geometry(), Qt::black);
    // The fitted rectangle is relative to the surface while the painter works in this widget's
    // coordinates, so it is shifted by the surface's position. The black fill shows wherever the
    // poster's proportions leave a strip free.
    painter.drawImage(m_surface->fittedRect(QSizeF(m_poster.size())).translated(m_surface->pos()), m_poster);
}

double PreviewPlayer::duration() const
{
    if (!m_player)
        return 0;
    // The preview makes its player before the video is measured: the player itself knows.
    if (const double measured = m_player->measuredDuration(); measured > 0)
        return measured;
    return std::max(0.0, m_player->source().duration);
}

void PreviewPlayer::refresh()
{
    const bool ready = m_player && m_player->ready();
    for (QWidget *item : std::initializer_list<QWidget *>{m_play, m_scrubber, m_mute})
        item->setEnabled(ready);
    const bool moving = m_player && m_player->speed() != 0;
    // The play symbol shows what a click will do, the speaker symbol the present state; both
    // accessible names tell the action.
    m_play->setIcon(symbolIcon(moving ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
    // Symbols alone say nothing to a screen reader.
    m_play->setAccessibleName(moving ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const bool muted = m_player && m_player->muted();
    m_mute->setIcon(symbolIcon(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill")));
    m_mute->setAccessibleName(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
    refreshTime();
}

void PreviewPlayer::refreshTime()
{
    // Writing the playing time during a drag would pull the handle away from the pointer.
    if (m_dragging)
        return;
    // Keeps a position written from the player from reaching the slider's listeners as if the user
    // had moved it.
    const QSignalBlocker quiet(m_scrubber);
    m_scrubber->setRange(0, toMilliseconds(std::max(duration(), 0.1)));
    m_scrubber->setValue(toMilliseconds(m_player ? m_player->time() : 0));
}
