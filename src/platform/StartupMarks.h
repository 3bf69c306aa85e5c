#pragma once

#include <atomic>

// Time marks along the start-up, written to standard error as milliseconds since the process
// began when KOLVANE_STARTUP_MARKS is set in the environment, and nothing otherwise. For
// finding where a start spends its time; each mark costs a branch when off.
namespace StartupMarks {

// Whether marks are written (the environment is read once).
bool enabled();
// Writes "kolvane start <ms> <what>" when enabled. Any thread.
void mark(const char *what);
// Writes the mark the first time this line runs, on whichever thread.
#define KOLVANE_STARTUP_MARK_ONCE(what)                                                                                \
    do {                                                                                                               \
        static std::atomic<bool> kolvaneMarked{false};                                                                 \
        if (::StartupMarks::enabled() && !kolvaneMarked.exchange(true))                                                \
            ::StartupMarks::mark(what);                                                                                \
    } while (false)

} // namespace StartupMarks
