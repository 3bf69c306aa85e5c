/*
 * Fills the row-major matrix that HueAdjust multiplies each colour by, from a single angle.
 */
#include "platform/filters/HueAdjust.h"

#include <cmath>

namespace Filters {

// Rotation about the unit vector (1, 1, 1) / √3 (Rodrigues' formula).
HueAdjust::HueAdjust(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double d = c + (1 - c) / 3, o = (1 - c) / 3, q = s / std::sqrt(3.0);
    const double rows[9] = {d, o - q, o + q, o + q, d, o - q, o - q, o + q, d};
    // At 2π the sine leaves a tiny residue; zeroing it keeps perChannel() true.
    for (int i = 0; i < 9; ++i)
        m[i] = std::fabs(rows[i]) < 1e-12 ? 0.f : float(rows[i]);
}

} // namespace Filters
