#pragma once

#include <QImage>

// The picture as it should be seen, from its stored pixels and an EXIF orientation value
// (1 … 8; anything else leaves the picture as it is). Exact pixel moves, no resampling.
QImage uprightImage(const QImage &stored, int orientation);

// True for the orientations that swap width and height (5 to 8).
inline bool orientationSwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }
