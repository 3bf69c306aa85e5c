// The entry of kolvane-video.so, the module the program loads when it first shows a video.

#include "viewer/player/PlayerParts.h"

extern "C" __attribute__((visibility("default"))) void *kolvane_video_parts()
{
    return &playerParts();
}
