/*
 * Checks sizes against the limits, sides first, so that the 64-bit products cannot overflow.
 */
#include "model/CanvasLimits.h"

namespace CanvasLimits {

bool allowsCanvas(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide
        && width * height <= maxPixels;
}

bool allowsPicture(qint64 width, qint64 height, qint64 layerCount)
{
    if (!allowsCanvas(width, height) || layerCount < 0)
        return false;
    const qint64 perLayer = width * height * 4;
    // Dividing avoids overflow for a huge layerCount; 1000 × 1000 pixels allow 2147.
    return layerCount <= maxPictureBytes / perLayer;
}

} // namespace CanvasLimits
