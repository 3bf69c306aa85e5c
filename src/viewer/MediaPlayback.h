#pragma once

#include "viewer/VideoPlayback.h"

#include <QList>
#include <QMediaPlayer>

#include <memory>
#include <optional>

class QAudioOutput;
class QTimer;
class QVideoSink;

// The playback that really plays: a QMediaPlayer drawing into a QVideoSink, with a
// QAudioOutput where the machine has a sound device. Speeds 1 … 5 are the player's rate; every
// other speed pauses it and scans with a 0.1 s timer. Positions go to the player in whole
// milliseconds while `time` keeps the exact value; a frame is told by the player's position.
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
};
