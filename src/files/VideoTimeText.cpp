#include "files/VideoTimeText.h"

#include <cmath>
#include <cstdint>

namespace {

// Whole seconds, the floor of a finite value, never below 0; hours from 3600 s on. The first
// number is never padded.
QString timeText(double seconds, const char *longFormat, const char *shortFormat)
{
    std::int64_t s = 0;
    // Beyond this a double holds no fraction and the texts are nonsense anyway.
    if (std::isfinite(seconds) && seconds > 0)
        s = std::int64_t(std::floor(std::min(seconds, 1e15)));
    if (s >= 3600)
        return QString::asprintf(longFormat, qlonglong(s / 3600), int((s / 60) % 60), int(s % 60));
    return QString::asprintf(shortFormat, int(s / 60), int(s % 60));
}

} // namespace

QString durationText(double seconds)
{
    return timeText(seconds, "%lld:%02d:%02d", "%d:%02d");
}

QString frameTimeText(double seconds)
{
    return timeText(seconds, "%lldh%02dm%02ds", "%dm%02ds");
}
