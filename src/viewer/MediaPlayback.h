#pragma once

#include "viewer/VideoPlayback.h"

#include <QElapsedTimer>
#include <QList>
#include <QMediaPlayer>

#include <memory>
#include <optional>

class QAudioOutput;
class QTimer;
class QVideoFrame;
class QVideoSink;

// The playback that really plays: a QMediaPlayer drawing into a QVideoSink, with a
// QAudioOutput where the machine has a sound device. Speeds 1 … 5 are the player's rate; every
// other speed pauses it and scans with a 0.1 s timer. Positions go to the player in whole
// milliseconds while `time` keeps the exact value; a frame is told by the player's position.
//
// Exact seeks of frame steps and `time`, the one rule: at most one step's seek is in flight,
// from the moment it is asked until the sink presents a frame (or half a second passes). A step
// while one is in flight moves `time` to its target at once and only remembers it; when the
// frame of the seek in flight comes, the newest remembered target is sought. So a held arrow key
// runs along the frames as fast as the player shows them and stops on the frame counted. Once a
// pause settles (the player shows one more frame after it is told to pause), `time` is the
// start of the frame presented last, so the frame grab and the next step start from what is on
// screen.
// Main thread only.
class MediaPlayback : public VideoPlayback {
    Q_OBJECT
public:
    MediaPlayback(const VideoSource &source, bool wantsPlay, bool muted);
    ~MediaPlayback() override;

    // What VideoPlayback::setFactory takes to make playbacks of this class.
    static std::shared_ptr<VideoPlayback> make(const VideoSource &source, bool wantsPlay, bool muted);

    void step(int frames) override;
    void stop() override;
    std::optional<QUrl> currentAsset() const override;
    void grabFrame(const QUrl &asset, double seconds,
                   std::function<void(std::optional<QImage> image, double seconds)> completion) override;
    void seekExactly(double seconds) override;
    QVideoSink *player() const override;
    double measuredDuration() const override;

    // For tests and measurements: the player, whether the scan timer runs, whether sound has a
    // device, and the key-frame times once read (none before).
    QMediaPlayer &mediaPlayer() const { return *m_player; }
    bool isScanning() const { return m_scan != nullptr; }
    bool hasAudioOutput() const { return m_audio != nullptr; }
    const std::optional<QList<double>> &keyFrames() const { return m_keyFrames; }

    // The millisecond a time in seconds goes to the player as: the first after it, so the frame
    // that starts at that time is the one shown (16/30 s is 534 ms; 533 ms shows frame 15).
    static qint64 playerMilliseconds(double seconds);

Q_SIGNALS:
    // The key-frame index has been read (empty when the container has none).
    void keyFramesRead();

protected:
    void applySpeed(int n) override;
    void applyMuted(bool muted) override;

private:
    void attach();
    void observe();
    void tick();
    void itemEnded();
    void scanTick();
    void fail();
    void startScan();
    void endScan();
    // Ends a scan at one end: `time` there, an exact seek, paused.
    void stopAt(double seconds);
    void seekExact(double seconds);
    void seekTolerant(double seconds);
    // A step's exact seek: at once, or after the one in flight (see the rule above).
    void seekStep(double seconds);
    void framePresented(const QVideoFrame &frame);
    void seekSettled();
    QString localPath() const;

    QMediaPlayer *m_player;
    QVideoSink *m_sink;
    QAudioOutput *m_audio = nullptr;
    QTimer *m_ticker = nullptr;
    QTimer *m_scan = nullptr;
    // The player has stopped at the end of the media: its position reads 0 now, so ticks and
    // pauses must not take it back into `time`.
    bool m_ended = false;
    std::optional<QList<double>> m_keyFrames;
    // Ticks since the scan's last seek while its frame has not come (0: none waiting).
    int m_scanSeeksWaiting = 0;
    // A step's seek asked and its frame not yet presented; the target waiting behind it.
    bool m_stepSeekInFlight = false;
    std::optional<double> m_nextStepSeek;
    QTimer *m_stepSeekWatch = nullptr;
    // Paused from playing: the frames still presented set `time` until the next seek or play.
    bool m_pauseSettling = false;
    // The start time the player gave the video's first frame, in microseconds (-1 before it).
    qint64 m_firstFrameStart = -1;
};
