#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;
class SpeedBadge;
#include "viewer/VideoPlayback.h"

// The floating bar under a video: rewind, play or pause, fast forward, the time, the scrubber,
// the length, the speed badge, mute and Edit This Frame. Every control calls the playback or
// the edit action; the bar redraws from the playback's published state. While the user drags
// the scrubber only the bar follows; the release seeks exactly. No control takes the focus.
class VideoControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumBarWidth = 640;

    VideoControls(VideoPlayback *playback, std::function<void()> onEditFrame, QWidget *parent = nullptr);

    // The scrubber's position while the user drags it, in seconds.
    std::optional<double> dragging() const { return m_dragging; }

    QToolButton *rewindButton() const { return m_rewind; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *forwardButton() const { return m_forward; }
    QLabel *timeLabel() const { return m_time; }
    QSlider *scrubber() const { return m_scrubber; }
    QLabel *lengthLabel() const { return m_length; }
    SpeedBadge *badge() const { return m_badge; }
    QToolButton *muteButton() const { return m_mute; }
    QToolButton *editButton() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshTime();
    void rewind();
    void fastForward();
    void toggle();
    void scrubbed(int milliseconds);
    void released();

    QPointer<VideoPlayback> m_playback;
    std::function<void()> m_onEditFrame;
    std::optional<double> m_dragging;
    QToolButton *m_rewind;
    QToolButton *m_play;
    QToolButton *m_forward;
    QLabel *m_time;
    QSlider *m_scrubber;
    QLabel *m_length;
    SpeedBadge *m_badge;
    QToolButton *m_mute;
    QWidget *m_divider;
    QToolButton *m_edit;
};
