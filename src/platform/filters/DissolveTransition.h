#pragma once

#include <QImage>

namespace Filters {

// A crossfade: each premultiplied component goes `time` of the way from the source to the
// target (time clamped to 0 to 1; at 1 the target itself).
struct DissolveTransition {
    double time = 0;

    // Both pictures have the same size; null otherwise.
    QImage apply(const QImage &source, const QImage &target) const;
};

} // namespace Filters
