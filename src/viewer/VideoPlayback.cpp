/*
 * Keeps a playback's speed, time and state flags and announces their changes. Requests pass from
 * the public setters to virtual hooks, which are empty here; a player subclass overrides them and
 * reports back through protected setters such as setTime, which emit only when the value differs.
 * Nothing here calls setSpeedValue or setReady, so a plain playback stays paused.
 */
#include "viewer/VideoPlayback.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <cstdlib>

namespace {

VideoPlayback::Factory &installedFactory()
{
    static VideoPlayback::Factory factory;
    return factory;
}

// The ladder as it is walked: without 0.
constexpr std::array<int, 18> usableLadder = [] {
    // The 19 stored speeds less the single 0 fill these 18 slots exactly. One speed more would
    // write past the end, which a constant expression refuses to compile; one fewer would leave a
    // 0 at the end.
    std::array<int, 18> steps{};
    std::size_t at = 0;
    for (const int speed : VideoPlayback::speedLadder)
        if (speed != 0)
            steps[at++] = speed;
    return steps;
}();

} // namespace

std::shared_ptr<VideoPlayback> VideoPlayback::make(const VideoSource &source, bool wantsPlay, bool muted)
{
    if (const Factory &factory = installedFactory())
        return factory(source, wantsPlay, muted);
    return std::make_shared<VideoPlayback>(source, wantsPlay, muted);
}

VideoPlayback::Factory VideoPlayback::setFactory(Factory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

VideoPlayback::VideoPlayback(const VideoSource &source, bool wantsPlay, bool muted, QObject *parent)
    : QObject(parent), m_source(source), m_muted(muted), m_wantsPlay(wantsPlay), m_fps(source.fps)
{
}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::setMuted(bool muted)
{
    const bool changed = muted != m_muted;
    m_muted = muted;
    applyMuted(muted);
    if (changed)
        Q_EMIT mutedChanged();
    if (onMuteChange)
        onMuteChange(muted);
}

void VideoPlayback::setSpeed(int n)
{
    // changeSpeed ends here too, so before the player is ready a step in either direction only
    // records the wish to play.
    if (n != 0 && !m_ready) {
        m_wantsPlay = true;
        return;
    }
    applySpeed(n);
}

void VideoPlayback::changeSpeed(int delta)
{
    const auto found = std::find(usableLadder.cbegin(), usableLadder.cend(), m_speed);
    const qint64 index = found != usableLadder.cend() ? found - usableLadder.cbegin()
                                                      : std::find(usableLadder.cbegin(), usableLadder.cend(), 1) - usableLadder.cbegin();
    // From 50×, index 16, a delta of 3 asks for index 19 and is held at 17, which is 100×. The sum
    // is made in 64 bits, so a huge delta cannot overflow.
    const qint64 next = std::clamp<qint64>(index + delta, 0, qint64(usableLadder.size()) - 1);
    setSpeed(usableLadder[std::size_t(next)]);
}

QString VideoPlayback::speedLabel() const
{
    if (m_speed < 0)
        return QStringLiteral("◀◀ %1×").arg(qAbs(qint64(m_speed)));
    if (m_speed >= 2)
        return QStringLiteral("▶▶ %1×").arg(m_speed);
    return {};
}

void VideoPlayback::step(int) {}

void VideoPlayback::stop()
{
    m_stopped = true;
}

std::optional<QUrl> VideoPlayback::currentAsset() const
{
    return std::nullopt;
}

// Still answers, with no image and the seconds it was given, so a caller waiting for the frame is
// not left hanging; an empty completion is skipped.
void VideoPlayback::grabFrame(const QUrl &, double seconds, std::function<void(std::optional<QImage>, double)> completion)
{
    // Without a player there is no frame to read.
    if (completion)
        Dispatch::toMain([completion = std::move(completion), seconds] { completion(std::nullopt, seconds); });
}

void VideoPlayback::seekExactly(double seconds)
{
    setTime(seconds);
}

double VideoPlayback::measuredDuration() const
{
    return 0;
}

QVideoSink *VideoPlayback::player() const
{
    return nullptr;
}

void VideoPlayback::applySpeed(int) {}

void VideoPlayback::applyMuted(bool) {}

void VideoPlayback::setSpeedValue(int speed)
{
    if (speed == m_speed)
        return;
    // Stored before the signal, so a slot that reads speed() gets the new value; the setters below
    // keep the same order.
    m_speed = speed;
    Q_EMIT speedChanged();
}

void VideoPlayback::setTime(double seconds)
{
    if (seconds == m_time)
        return;
    m_time = seconds;
    Q_EMIT timeChanged();
}

void VideoPlayback::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

void VideoPlayback::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}
