// A test program linked with this plays videos in process: the video module's parts come from
// the program itself, so stages and previews get the real player and surface without loading
// the module.

#include "viewer/player/PlayerParts.h"

namespace {

const bool provided = [] {
    VideoModule::provide(&playerParts());
    return true;
}();

} // namespace
