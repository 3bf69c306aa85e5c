#pragma once

#include "platform/Rounding.h"

#include <QHash>

#include <mutex>

// One value per device pixel ratio (to a hundredth), made by `Make` at its first use and kept
// for the life of the process; safe from any thread.
template <typename T, T (*Make)(double ratio)>
T perDeviceRatio(double ratio)
{
    static std::mutex mutex;
    static QHash<int, T> made;
    const int key = Rounding::roundToInt(ratio * 100, 100);
    const std::lock_guard lock(mutex);
    auto found = made.constFind(key);
    if (found == made.constEnd())
        found = made.insert(key, Make(key / 100.0));
    return *found;
}
