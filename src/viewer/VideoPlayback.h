#pragma once

#include "files/VideoSource.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

class QVideoSink;

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The player state of one window's video: the speed as a whole multiple of normal speed
// (negative for backwards), the position the controls show, frame steps and the grab of the
// frame on screen. Speeds move along a fixed ladder from 100× backwards to 100× forwards.
//
// This class holds the rules that need no player; the members that drive one are virtual and do
// nothing here, so a playback of this class never becomes ready. The window makes its playback
// through make(), whose factory the real player replaces. Main thread only.
class VideoPlayback : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::shared_ptr<VideoPlayback>(const VideoSource &source, bool wantsPlay, bool muted)>;

    // The ladder as stored: 0 is dropped when it is walked, leaving 18 steps with 1 at index 9.
    static constexpr std::array<int, 19> speedLadder{-100, -50, -20, -10, -5, -4, -3, -2, -1, 0,
                                                     1,    2,   3,   4,   5,  10, 20, 50, 100};

    // The playback the window shows a video with, from the installed factory.
    static std::shared_ptr<VideoPlayback> make(const VideoSource &source, bool wantsPlay, bool muted);
    // Installs the factory make() uses and returns the one it replaces; an empty one makes
    // playbacks of this class.
    static Factory setFactory(Factory factory);

    VideoPlayback(const VideoSource &source, bool wantsPlay, bool muted, QObject *parent = nullptr);
    ~VideoPlayback() override;

    const VideoSource &source() const { return m_source; }
    // 0 paused, 1 … 5 played by the player, any other speed scanned.
    int speed() const { return m_speed; }
    // The position in seconds the controls show.
    double time() const { return m_time; }
    // True once the player has its item; never reset.
    bool ready() const { return m_ready; }
    // True when no item could be had.
    bool failed() const { return m_failed; }
    bool muted() const { return m_muted; }
    // Every assignment, an equal one too, sets the player's muting and calls onMuteChange.
    void setMuted(bool muted);
    // Lets the window remember its muting.
    std::function<void(bool muted)> onMuteChange;
    // Play at normal speed as soon as the item is attached.
    bool wantsPlay() const { return m_wantsPlay; }
    double fps() const { return m_fps; }

    // Plays, pauses or scans at n times normal speed. Before the player is ready a speed other
    // than 0 only remembers that playing is wanted (it then starts at 1).
    void setSpeed(int n);
    // Moves along the ladder by delta steps, clamped at both ends; a speed off the ladder
    // counts as 1. So from a pause one step up is 2× and one down 1× backwards.
    void changeSpeed(int delta);
    bool isPlaying() const { return m_speed != 0; }
    // "" at 0 and 1, "◀◀ 3×" backwards, "▶▶ 2×" from 2 on.
    QString speedLabel() const;

    // Moves n frames with an exact seek, the speed unchanged; beeps when it cannot move.
    virtual void step(int frames);
    // Ends playback for good: no timer, no observers, the player paused; late arrivals are
    // ignored. A subclass stops its player in its own destructor as well.
    virtual void stop();
    // What the frame grab reads: the current item's media; none without an item.
    virtual std::optional<QUrl> currentAsset() const;
    // Reads the exact frame at `seconds` of `asset` and hands it, with the same seconds, to the
    // completion on the main thread (no image when it cannot be read).
    virtual void grabFrame(const QUrl &asset, double seconds,
                           std::function<void(std::optional<QImage> image, double seconds)> completion);
    // Sets `time` to `seconds` and moves the player there exactly (the scrubber's release).
    virtual void seekExactly(double seconds);
    // Where the player puts its frames, for the surface that paints them; none without a player.
    virtual QVideoSink *player() const;
    // The length in seconds the player has measured itself; 0 before it knows or without one.
    virtual double measuredDuration() const;

Q_SIGNALS:
    void speedChanged();
    void timeChanged();
    void readyChanged();
    void failedChanged();
    void mutedChanged();

protected:
    // setSpeed once the player may act on it (ready, or a pause).
    virtual void applySpeed(int n);
    // Gives the player its muting.
    virtual void applyMuted(bool muted);

    void setSpeedValue(int speed);
    void setTime(double seconds);
    void setReady(bool ready);
    void setFailed(bool failed);
    void setWantsPlay(bool wantsPlay) { m_wantsPlay = wantsPlay; }
    void setFps(double fps) { m_fps = fps; }
    bool isStopped() const { return m_stopped; }

private:
    VideoSource m_source;
    int m_speed = 0;
    double m_time = 0;
    bool m_ready = false;
    bool m_failed = false;
    bool m_muted;
    bool m_wantsPlay;
    bool m_stopped = false;
    double m_fps;
};
