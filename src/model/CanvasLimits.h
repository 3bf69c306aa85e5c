#pragma once

#include <QtGlobal>

// The largest pictures the model agrees to hold. Every path that allocates canvas-sized
// bitmaps checks here first; a refusal changes nothing.
namespace CanvasLimits {

inline constexpr int maxSide = 65535;
inline constexpr qint64 maxPixels = qint64(1) << 30;         // one gigapixel per bitmap
inline constexpr qint64 maxPictureBytes = qint64(8) << 30;   // all frames × layers × 4 bytes

// One canvas-sized bitmap of w × h.
bool allowsCanvas(qint64 width, qint64 height);
// A whole picture: `layerCount` bitmaps of w × h (frames × layers).
bool allowsPicture(qint64 width, qint64 height, qint64 layerCount);

} // namespace CanvasLimits
