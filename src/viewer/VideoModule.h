#pragma once

#include "platform/Result.h"

#include <memory>

class QWidget;
class VideoPlayback;
class VideoSurface;
struct VideoSource;

// What the video module gives the program: the player and the surface its frames are painted
// on. They are all of the program that links Qt Multimedia (and through it the sound server's
// and the media back end's libraries), so they live in a module of their own, kolvane-video.so,
// loaded when a video is first shown. The interface belongs to the module.
class VideoParts {
public:
    virtual std::shared_ptr<VideoPlayback> makePlayback(const VideoSource &source, bool wantsPlay, bool muted) = 0;
    virtual VideoSurface *makeSurface(QWidget *parent) = 0;

protected:
    ~VideoParts() = default;
};

// The program's way to the video module. Main thread only.
namespace VideoModule {

// The module's file and its entry, an extern "C" function returning its VideoParts.
inline constexpr char fileName[] = "kolvane-video.so";
inline constexpr char entry[] = "kolvane_video_parts";

// The parts, loading the module on the first call; the refusal says which file and why.
Result<VideoParts *> parts();

// Makes the window's playbacks with the module's player (VideoPlayback::setFactory): a video
// the module can't be had for is a failed playback, which the stage says can't be played.
void install();

// Parts linked into the running program itself, used instead of the module's (the tests that
// link the player); none puts the module back.
void provide(VideoParts *parts);

} // namespace VideoModule
