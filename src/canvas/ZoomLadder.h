#pragma once

#include <array>
#include <optional>

// The zoom factors the Zoom tool and the View menu step through.
namespace ZoomLadder {

inline constexpr std::array<double, 20> factors = {0.05, 0.1, 0.125, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 1, 1.5, 2,
                                                   3,    4,   6,     8,    12,      16,  24,      32, 48, 64};

// The first factor above `zoom` (by more than 0.0001); none at the top.
inline std::optional<double> stepIn(double zoom)
{
    for (double f : factors)
        if (f > zoom + 0.0001)
            return f;
    return std::nullopt;
}

// The largest factor below `zoom` (by more than 0.0001); none at the bottom.
inline std::optional<double> stepOut(double zoom)
{
    std::optional<double> found;
    for (double f : factors)
        if (f < zoom - 0.0001)
            found = f;
    return found;
}

} // namespace ZoomLadder
