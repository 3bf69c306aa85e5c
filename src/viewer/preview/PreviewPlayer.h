#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QSlider;
class QToolButton;
class QVBoxLayout;
class VideoSurface;
#include "viewer/VideoPlayback.h"

// The preview's video: the player's frames with a small bar under them (play or pause, the
// scrubber, mute); until the player's first frame its poster, where it has one. Nothing in it
// takes the keyboard focus, so keys stay with the panel.
class PreviewPlayer : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPlayer(QWidget *parent = nullptr);

    // Shows this player; the same player again changes nothing.
    void setPlayer(VideoPlayback *player);
    VideoPlayback *player() const { return m_player; }
    // The video's poster, shown where the frames go until the player paints its first (null:
    // none).
    void setPoster(const QImage &poster);

    VideoSurface *surface() const { return m_surface; }
    QToolButton *playButton() const { return m_play; }
    QSlider *scrubber() const { return m_scrubber; }
    QToolButton *muteButton() const { return m_mute; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshTime();
    double duration() const;

    QPointer<VideoPlayback> m_player;
    QList<QMetaObject::Connection> m_connections;
    // A black one until the first player comes with the video module's own.
    VideoSurface *m_surface;
    bool m_surfaceOfModule = false;
    QVBoxLayout *m_column;
    QToolButton *m_play;
    QSlider *m_scrubber;
    QToolButton *m_mute;
    bool m_dragging = false;
    QImage m_poster;
};
