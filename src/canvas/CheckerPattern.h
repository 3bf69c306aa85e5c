#pragma once

#include <QBrush>

// The transparency checkerboard under the picture: a 16 × 16-point tile, white with grey (0.85)
// squares of 8 points at its bottom-left and top-right (the tile is y-up, like the canvas), as
// a texture brush for one device pixel ratio. Each ratio's brush is made once, from any thread.
namespace CheckerPattern {

QBrush brush(double devicePixelRatio);

} // namespace CheckerPattern
