#include "viewer/wheel/WheelSteps.h"

#include <cmath>

namespace {
constexpr double pointsPerStep = 36;
constexpr double pause = 0.3;
} // namespace

int WheelSteps::steps(bool precise, double delta, double time)
{
    if (delta == 0 || !std::isfinite(delta))
        return 0;
    if (!precise) {
        travelled = 0;
        return delta < 0 ? 1 : -1;
    }
    // The travel so far counts while the movement goes on in the same direction.
    const bool reversed = delta * travelled > 0;
    const double carry = (time - last > pause || reversed) ? 0 : travelled;
    last = time;
    const double total = carry - delta;
    const int whole = int(std::trunc(total / pointsPerStep));
    travelled = total - whole * pointsPerStep;
    return whole;
}
