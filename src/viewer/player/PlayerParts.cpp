/*
 * Hands out the video player and its surface through the VideoParts interface, from one object
 * without state.
 */
#include "viewer/player/PlayerParts.h"

#include "viewer/MediaPlayback.h"
#include "viewer/stage/PlayerSurface.h"

namespace {

class Parts final : public VideoParts {
public:
    std::shared_ptr<VideoPlayback> makePlayback(const VideoSource &source, bool wantsPlay, bool muted) override
    {
        return MediaPlayback::make(source, wantsPlay, muted);
    }
    VideoSurface *makeSurface(QWidget *parent) override { return new PlayerSurface(parent); }
};

} // namespace

VideoParts &playerParts()
{
    // Made at the first call; every later caller gets the same object.
    static Parts parts;
    return parts;
}
