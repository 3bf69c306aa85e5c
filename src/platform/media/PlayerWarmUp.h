#pragma once

// Readies GStreamer, which the player's back end plays through, on a worker while a start that
// names a video goes on: its registry is read and the plugins a video's pipeline is made of are
// loaded, so the first player is made and shows its first frame sooner. The program links no
// GStreamer: the library is opened by name, and without it nothing is done (the player then
// meets its absence its own way). Once a process; any thread.
namespace PlayerWarmUp {

void start();

} // namespace PlayerWarmUp
