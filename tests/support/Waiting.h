#pragma once

// Waiting in widget tests with real timers: the event loop runs meanwhile.

#include <functional>

// Runs the event loop for `milliseconds` (timers and animations run).
void waitFor(int milliseconds);
// Runs the event loop until `done` holds or `milliseconds` pass; whether it held.
bool waitUntil(const std::function<bool()> &done, int milliseconds = 2000);
