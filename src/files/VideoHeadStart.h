#pragma once

#include <QString>

// A video about to be shown gets a head start: the video helper measures it and makes its
// poster from now on (VideoPrefetch), and the player that takes over from the poster at its
// first frame is readied beside it (PlayerWarmUp). The program's start gives it to the first
// file of its command line before the application object; a running copy to a video another
// copy hands it or asks it to preview, as soon as the message is in. The open or the preview
// then takes the poster instead of reading the video again.
namespace VideoHeadStart {

// Starts both for `path` when it names a video; false, and nothing started, otherwise. A head
// start of the same unchanged file already under way is kept. Any thread.
bool begin(const QString &path);

} // namespace VideoHeadStart
