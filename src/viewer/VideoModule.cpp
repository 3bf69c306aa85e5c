/*
 * Hands out the video parts, provided ones first and the module's otherwise, and installs a
 * playback factory that asks for them anew on each call. Parts provided after install() therefore
 * still serve the next playback.
 */
#include "viewer/VideoModule.h"

#include "platform/ProgramModule.h"
#include "viewer/VideoPlayback.h"

namespace {

VideoParts *&provided()
{
    static VideoParts *parts = nullptr;
    return parts;
}

ProgramModule &module()
{
    static ProgramModule video(QString::fromLatin1(VideoModule::fileName), VideoModule::entry);
    return video;
}

// A video whose player can't be had: failed from the start.
class UnplayableVideo : public VideoPlayback {
public:
    UnplayableVideo(const VideoSource &source, bool wantsPlay, bool muted) : VideoPlayback(source, wantsPlay, muted)
    {
        // Set during construction, before anything can connect to failedChanged, so whoever
        // receives this playback has to read failed().
        setFailed(true);
    }
};

} // namespace

Result<VideoParts *> VideoModule::parts()
{
    if (VideoParts *parts = provided())
        return parts;
    return module().as<VideoParts>();
}

void VideoModule::install()
{
    VideoPlayback::setFactory([](const VideoSource &source, bool wantsPlay, bool muted) -> std::shared_ptr<VideoPlayback> {
        if (Result<VideoParts *> loaded = parts())
            return (*loaded)->makePlayback(source, wantsPlay, muted);
        return std::make_shared<UnplayableVideo>(source, wantsPlay, muted);
    });
}

void VideoModule::provide(VideoParts *parts)
{
    provided() = parts;
}
