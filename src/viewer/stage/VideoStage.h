#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FailureNotice;
class LargePlayButton;
class QMenu;
class VideoControls;
class VideoSurface;
#include "viewer/VideoPlayback.h"

// The video over the canvas while the window shows one: the player's frames on black, the
// notice when the video can't be played, the large play button while it rests at its start,
// and the control bar at the bottom. The stage holds its playback weakly and keeps no state of
// its own: it redraws from the playback's published properties. Neither it nor its controls
// take the keyboard focus, so Space and the arrows stay with the canvas.
class VideoStage : public QWidget {
    Q_OBJECT
    // Read by the window, which knows the stage only as a widget.
    Q_PROPERTY(int barClearance READ barClearance)
public:
    // `canvas` is the canvas view wheel events go to; `menu` gives the video's context menu.
    VideoStage(const std::shared_ptr<VideoPlayback> &playback, std::function<void()> editFrame, QWidget *canvas,
               std::function<QMenu *()> menu, QWidget *parent = nullptr);

    VideoPlayback *playback() const { return m_playback; }
    VideoSurface *surface() const { return m_surface; }
    VideoControls *controls() const { return m_controls; }
    FailureNotice *notice() const { return m_notice; }
    LargePlayButton *largePlayButton() const { return m_play; }
    // How far up from the stage's bottom edge its control bar reaches, with a gap above it:
    // what a note over the bottom of the canvas keeps clear of.
    int barClearance() const;

protected:
    // Wheel turns over the control bar go to the canvas, as over the video.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layOut();
    void toggle();

    QPointer<VideoPlayback> m_playback;
    QPointer<QWidget> m_canvas;
    VideoSurface *m_surface;
    FailureNotice *m_notice;
    LargePlayButton *m_play;
    VideoControls *m_controls;
    // The surface has painted a frame of the player.
    bool m_framed = false;
};
