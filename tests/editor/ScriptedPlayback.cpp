/*
 * Answers the calls the editor makes on a video playback from a script: the overrides note
 * themselves as text in one list, in call order, apart from the asset query, which only returns
 * its field. ScriptedPlaybacks swaps the factory for one that builds these and puts the earlier
 * factory back when it is destroyed.
 */
#include "ScriptedPlayback.h"

#include "platform/Dispatch.h"

ScriptedPlayback::ScriptedPlayback(const VideoSource &source, bool wantsPlay, bool muted)
    : VideoPlayback(source, wantsPlay, muted), asset(source.url)
{
}

void ScriptedPlayback::step(int frames)
{
    calls.append(QStringLiteral("step %1").arg(frames));
}

void ScriptedPlayback::stop()
{
    calls.append(QStringLiteral("stop"));
    VideoPlayback::stop();
}

std::optional<QUrl> ScriptedPlayback::currentAsset() const
{
    return asset;
}

void ScriptedPlayback::grabFrame(const QUrl &grabbed, double seconds,
                                 std::function<void(std::optional<QImage>, double)> completion)
{
    calls.append(QStringLiteral("grab %1 %2").arg(grabbed.fileName()).arg(seconds));
    // Answered later on the main thread, as a real grab is.
    Dispatch::toMain([completion = std::move(completion), image = frame, seconds] { completion(image, seconds); });
}

void ScriptedPlayback::applySpeed(int n)
{
    calls.append(QStringLiteral("speed %1").arg(n));
    // No player reports a speed back here, so the value is set at once.
    setSpeedValue(n);
}

void ScriptedPlayback::applyMuted(bool muted)
{
    calls.append(muted ? QStringLiteral("muted true") : QStringLiteral("muted false"));
}

ScriptedPlaybacks::ScriptedPlaybacks(bool ready)
    : m_made(std::make_shared<std::vector<std::shared_ptr<ScriptedPlayback>>>())
{
    // The lambda shares ownership of the list, so a copy of the factory that outlives this object
    // still has somewhere to add to.
    m_previous = VideoPlayback::setFactory([made = m_made, ready](const VideoSource &source, bool wantsPlay, bool muted) {
        auto playback = std::make_shared<ScriptedPlayback>(source, wantsPlay, muted);
        if (ready)
            playback->becomeReady();
        made->push_back(playback);
        return std::static_pointer_cast<VideoPlayback>(playback);
    });
}

ScriptedPlaybacks::~ScriptedPlaybacks()
{
    VideoPlayback::setFactory(std::move(m_previous));
}
