#pragma once

#include <cstdint>

// The process-wide layer version counter. Every layer draws a fresh version when it is made and
// whenever its pixels or objects change; the canvas view's caches compare them. 64 bits, the
// first version handed out is 1, never reused.
namespace LayerVersion {

std::int64_t next();

} // namespace LayerVersion
