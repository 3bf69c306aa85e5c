#pragma once

#include <functional>

// The launch's registration of the program on the desktop, queued a while after the launch. Its
// tools (update-mime-database, xdg-mime and the shell scripts behind it) start dozens of
// processes, which would otherwise compete with the first picture for the disk and the
// processors. A program that quits before its time has come queues it on the way out, so that
// even a short start registers. Main thread only.
namespace DeferredRegistration {

// How long after the launch the registration waits.
inline constexpr int delayMs = 3000;

// Runs `registration` once, `milliseconds` from now or at flush(), whichever comes first. A
// registration still waiting from an earlier call is replaced.
void schedule(int milliseconds, std::function<void()> registration);

// Runs the waiting registration now, if one waits.
void flush();

} // namespace DeferredRegistration
