#include "viewer/MediaPlayback.h"

#include "files/PhotosLibrary.h"
#include "model/CanvasLimits.h"
#include "objects/PhotoRef.h"
#include "platform/Dispatch.h"
#include "platform/Rounding.h"
#include "platform/beep/SystemBeep.h"
#include "platform/StartupMarks.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/PlayerDecoderThreads.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tickMilliseconds = 100;
constexpr double scanTolerance = 0.25;

} // namespace

MediaPlayback::MediaPlayback(const VideoSource &source, bool wantsPlay, bool muted)
    : VideoPlayback(source, wantsPlay, muted), m_player(new QMediaPlayer(this)), m_sink(new QVideoSink(this))
{
    // The player has loaded its back end: its decoders get the threads their streams need
    // before the source below makes the first.
    KOLVANE_STARTUP_MARK_ONCE("first player made");
    PlayerDecoderThreads::install();
    m_player->setVideoSink(m_sink);
    // A scan's next seek and a step's wait for the frame of the one before (see scanTick and
    // seekStep).
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaPlayback::framePresented);
    m_stepSeekWatch = new QTimer(this);
    m_stepSeekWatch->setSingleShot(true);
    m_stepSeekWatch->setInterval(500);
    connect(m_stepSeekWatch, &QTimer::timeout, this, &MediaPlayback::seekSettled);
    // Without a sound device an audio output is of no use, and some back ends fail with one.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_audio->setMuted(muted);
        m_player->setAudioOutput(m_audio);
    }
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (isStopped())
            return;
        switch (status) {
        case QMediaPlayer::LoadedMedia:
            if (!ready())
                attach();
            break;
        case QMediaPlayer::EndOfMedia:
            if (ready())
                itemEnded();
            break;
        case QMediaPlayer::InvalidMedia:
            fail();
            break;
        default:
            break;
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError && !isStopped())
            fail();
    });

    const QUrl &url = source.url;
    if (const std::optional<PhotoRef> photo = PhotoRef::fromUrl(url)) {
        // A video of the photo library plays from the file the library keeps for it.
        if (const std::optional<QString> file = PhotosLibrary::videoFile(photo->asset))
            m_player->setSource(QUrl::fromLocalFile(*file));
        else
            setFailed(true);
        return;
    }
    if (!url.isLocalFile()) {
        setFailed(true);
        return;
    }
    m_player->setSource(url);
}

MediaPlayback::~MediaPlayback()
{
    if (!isStopped())
        stop();
}

std::shared_ptr<VideoPlayback> MediaPlayback::make(const VideoSource &source, bool wantsPlay, bool muted)
{
    KOLVANE_STARTUP_MARK_ONCE("first player being made");
    return std::make_shared<MediaPlayback>(source, wantsPlay, muted);
}

qint64 MediaPlayback::playerMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // The player shows, at a whole millisecond where one frame ends and the next starts, the
    // one that ends: go to the first millisecond after the time. The small allowance keeps a
    // whole millisecond in binary noise (0.12 × 1000) whole.
    return qint64(std::floor(seconds * 1000 + 1e-6)) + 1;
}

QString MediaPlayback::localPath() const
{
    const QUrl url = m_player->source();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void MediaPlayback::attach()
{
    setReady(true);
    observe();
    const QString path = localPath();
    const QPointer<MediaPlayback> self(this);
    // A video of the photo library starts at 30 frames a second: its own rate is measured
    // from the file it plays (30 when that fails).
    if (PhotoRef::fromUrl(source().url)) {
        Dispatch::async(Dispatch::Priority::utility, [path, self] {
            MediaAsset asset(path);
            const Result<double> rate = blockingLoad<double>([&] { return asset.loadFrameRate(); });
            const double fps = rate ? *rate : 30.0;
            Dispatch::toMain([self, fps] {
                if (self)
                    self->setFps(fps);
            });
        });
    }
    // The key frames the scan seeks to, read once off the main thread.
    Dispatch::async(Dispatch::Priority::utility, [path, self] {
        MediaAsset asset(path);
        Result<QList<double>> times = asset.keyFrameTimes();
        QList<double> read = times ? *times : QList<double>{};
        Dispatch::toMain([self, read = std::move(read)] {
            if (!self || self->isStopped())
                return;
            self->m_keyFrames = read;
            Q_EMIT self->keyFramesRead();
        });
    });
    if (wantsPlay())
        setSpeed(1);
    else if (m_player->playbackState() == QMediaPlayer::StoppedState)
        // Paused, the player shows the first frame.
        m_player->pause();
}

void MediaPlayback::observe()
{
    m_ticker = new QTimer(this);
    m_ticker->setInterval(tickMilliseconds);
    connect(m_ticker, &QTimer::timeout, this, &MediaPlayback::tick);
    m_ticker->start();
}

void MediaPlayback::framePresented(const QVideoFrame &frame)
{
    if (!frame.isValid() || isStopped())
        return;
    KOLVANE_STARTUP_MARK_ONCE("first video frame presented");
    m_scanSeeksWaiting = 0;
    // The frames' own start times count from the first frame's, which is not 0 where the
    // stream starts late (an H.264 stream with B-frames, by their delay); the first frame
    // presented is the first of the video, at 0. The player's position when paused lags a
    // frame behind, and is in whole milliseconds.
    const qint64 start = frame.startTime();
    if (m_firstFrameStart < 0 && start >= 0)
        m_firstFrameStart = start;
    if (m_pauseSettling && speed() == 0 && !m_scan && !m_ended && start >= 0)
        setTime(double(std::max<qint64>(0, start - m_firstFrameStart)) / 1e6);
    if (m_stepSeekInFlight)
        seekSettled();
}

void MediaPlayback::seekSettled()
{
    m_stepSeekWatch->stop();
    m_stepSeekInFlight = false;
    if (std::optional<double> next = std::exchange(m_nextStepSeek, std::nullopt))
        seekStep(*next);
}

void MediaPlayback::seekStep(double seconds)
{
    m_pauseSettling = false;
    if (m_stepSeekInFlight) {
        m_nextStepSeek = seconds;
        return;
    }
    m_nextStepSeek.reset();
    m_stepSeekInFlight = true;
    m_stepSeekWatch->start();
    seekExact(seconds);
}

void MediaPlayback::tick()
{
    // Scanning drives `time`; a paused player stays where `time` put it; at the end the player
    // has stopped and reads 0.
    if (isStopped() || m_scan || m_ended || m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    const double seconds = double(m_player->position()) / 1000;
    setTime(std::isfinite(seconds) ? seconds : 0);
}

void MediaPlayback::itemEnded()
{
    m_ended = true;
    endScan();
    setTime(source().duration);
    setSpeedValue(0);
}

void MediaPlayback::fail()
{
    endScan();
    setSpeedValue(0);
    setFailed(true);
}

void MediaPlayback::applySpeed(int n)
{
    if (isStopped())
        return;
    endScan();
    const bool wasPlaying = m_player->playbackState() == QMediaPlayer::PlayingState;
    setSpeedValue(n);
    m_pauseSettling = false;
    if (n == 0) {
        m_player->pause();
        // `time` is the frame on screen: the one presented last, and the one more the player
        // presents as it pauses (framePresented).
        if (wasPlaying && !m_ended) {
            const double seconds = double(m_player->position()) / 1000;
            setTime(std::isfinite(seconds) ? seconds : 0);
            m_pauseSettling = true;
        }
        return;
    }
    if (n < 0) {
        if (time() <= 0.05) {
            setSpeedValue(0);
            m_player->pause();
            return;
        }
        startScan();
        return;
    }
    if (time() >= source().duration - 0.05) {
        setTime(0);
        seekExact(0);
    }
    if (n <= 5) {
        m_ended = false;
        m_player->setPlaybackRate(n);
        m_player->play();
        return;
    }
    startScan();
}

void MediaPlayback::applyMuted(bool muted)
{
    if (m_audio)
        m_audio->setMuted(muted);
}

void MediaPlayback::startScan()
{
    m_player->pause();
    m_scanSeeksWaiting = 0;
    m_scan = new QTimer(this);
    m_scan->setInterval(tickMilliseconds);
    connect(m_scan, &QTimer::timeout, this, &MediaPlayback::scanTick);
    m_scan->start();
}

void MediaPlayback::endScan()
{
    if (!m_scan)
        return;
    m_scan->stop();
    m_scan->deleteLater();
    m_scan = nullptr;
}

void MediaPlayback::scanTick()
{
    if (isStopped() || !m_scan)
        return;
    const double next = time() + speed() * 0.1;
    const double duration = source().duration;
    if (next <= 0) {
        stopAt(0);
        return;
    }
    if (next >= duration) {
        stopAt(duration);
        return;
    }
    setTime(next);
    // A seek that lands before the last one has shown its frame cancels it: with seeks ten
    // times a second on a large video nothing would ever show. Seek again once the frame has
    // come, or after half a second without one.
    if (m_scanSeeksWaiting > 0 && m_scanSeeksWaiting < 5) {
        ++m_scanSeeksWaiting;
        return;
    }
    m_scanSeeksWaiting = 1;
    seekTolerant(next);
}

void MediaPlayback::stopAt(double seconds)
{
    endScan();
    setTime(seconds);
    seekExact(seconds);
    setSpeedValue(0);
    m_player->pause();
}

void MediaPlayback::seekExact(double seconds)
{
    // A player that stopped at the end shows nothing new until it is paused again.
    if (m_player->playbackState() == QMediaPlayer::StoppedState)
        m_player->pause();
    m_ended = false;
    qint64 milliseconds = playerMilliseconds(seconds);
    // Never past the last frame's start: at the end itself there is no frame to show, so the
    // picture would stay on whatever was shown before.
    if (const double duration = source().duration; duration > 0) {
        milliseconds = std::min(milliseconds, qint64(std::floor(duration * 1000)));
        if (const double rate = fps(); rate > 0) {
            const double last = std::max(0.0, std::floor(rate * duration) - 1);
            milliseconds = std::min(milliseconds, playerMilliseconds(last / rate));
        }
    }
    m_player->setPosition(milliseconds);
}

void MediaPlayback::seekTolerant(double seconds)
{
    // The key frame nearest the time, when one lies within the tolerance: it shows without
    // decoding the frames before it.
    if (m_keyFrames && !m_keyFrames->isEmpty()) {
        const QList<double> &keys = *m_keyFrames;
        const auto after = std::lower_bound(keys.cbegin(), keys.cend(), seconds);
        std::optional<double> nearest;
        if (after != keys.cend())
            nearest = *after;
        if (after != keys.cbegin() && (!nearest || seconds - *(after - 1) < *nearest - seconds))
            nearest = *(after - 1);
        if (nearest && std::abs(*nearest - seconds) <= scanTolerance) {
            seekExact(*nearest);
            return;
        }
    }
    seekExact(seconds);
}

void MediaPlayback::step(int frames)
{
    if (!ready() || isStopped())
        return;
    const double duration = source().duration;
    const double rate = fps();
    const double current = Rounding::roundHalfAway(time() * rate);
    const double wanted = current + frames;
    double target = 0;
    if (wanted >= 0) {
        const double last = std::max(0.0, std::floor(rate * duration) - 1);
        target = std::min(last, wanted);
    }
    if (target == current) {
        systemBeep();
        return;
    }
    const double seconds = std::min(duration, std::max(0.0, target / rate));
    setTime(seconds);
    seekStep(seconds);
}

void MediaPlayback::seekExactly(double seconds)
{
    if (isStopped())
        return;
    // The scrubber's place wins over steps still waiting.
    m_nextStepSeek.reset();
    m_pauseSettling = false;
    setTime(seconds);
    seekExact(seconds);
}

void MediaPlayback::stop()
{
    VideoPlayback::stop();
    endScan();
    if (m_ticker) {
        m_ticker->stop();
        m_ticker->deleteLater();
        m_ticker = nullptr;
    }
    m_player->pause();
    m_stepSeekWatch->stop();
    m_nextStepSeek.reset();
    // Nothing the player reports from now on acts.
    m_player->disconnect(this);
}

std::optional<QUrl> MediaPlayback::currentAsset() const
{
    if (!ready() || m_player->source().isEmpty())
        return std::nullopt;
    return m_player->source();
}

void MediaPlayback::grabFrame(const QUrl &asset, double seconds,
                              std::function<void(std::optional<QImage> image, double seconds)> completion)
{
    const QString path = asset.isLocalFile() ? asset.toLocalFile() : QString();
    const QPointer<MediaPlayback> self(this);
    Dispatch::async(Dispatch::Priority::userInitiated, [path, seconds, self, completion = std::move(completion)]() mutable {
        std::optional<QImage> image;
        if (!path.isEmpty()) {
            MediaAsset media(path);
            if (Result<QImage> frame = media.frameAt(seconds, CanvasLimits::maxPixels))
                image = std::move(*frame);
        }
        Dispatch::toMain([self, seconds, image = std::move(image), completion = std::move(completion)] {
            if (!self || self->isStopped() || !completion)
                return;
            completion(image, seconds);
        });
    });
}

QVideoSink *MediaPlayback::player() const
{
    return m_sink;
}

double MediaPlayback::measuredDuration() const
{
    const qint64 ms = m_player->duration();
    return ms > 0 ? ms / 1000.0 : 0;
}
