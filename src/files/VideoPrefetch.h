#pragma once

#include "files/PictureFile.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

// The video a start names, measured and its poster made in the video helper from the first
// moments of the process (before the application object), so that its window opens with the
// poster as soon as the helper has it instead of starting the helper after the launch. A reader
// of the same file, unchanged since (its size and time), takes the result instead of reading it
// again; a reader of any other file reads as always. One prefetch at a time.
namespace VideoPrefetch {

// Whether `path` names a regular file of a movie or video type, by its name alone (whether it is
// one the player plays the worker finds out).
bool isVideo(const QString &path);

// Reads the video at `path` on a worker, replacing a prefetch of another file not taken (one of
// the same unchanged file is kept); false (and nothing started) when isVideo says no.
bool start(const QString &path);

// When a prefetch of exactly this file, unchanged since it started, runs or ran: waits for it
// and hands its result over (once). Otherwise none, at once. Any thread.
std::optional<Result<PictureFile>> take(const QString &path);

// Lets go of a prefetch nobody took (its worker finishes on its own). Any thread.
void drop();

} // namespace VideoPrefetch
