/*
 * Starts the video's prefetch first, and readies the player only when that accepted the path.
 */
#include "files/VideoHeadStart.h"

#include "files/VideoPrefetch.h"
#include "platform/media/PlayerWarmUp.h"

namespace VideoHeadStart {

bool begin(const QString &path)
{
    if (!VideoPrefetch::start(path))
        return false;
    PlayerWarmUp::start();
    return true;
}

} // namespace VideoHeadStart
