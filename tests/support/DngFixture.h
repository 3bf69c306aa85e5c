#pragma once

#include <QByteArray>

namespace DecodeFixtures {

// A minimal DNG: a small red RGB preview in the first directory and a Bayer mosaic of
// `width` × `height` 16-bit samples in a sub-directory; `orientation` (EXIF, 1 … 8) is stated
// in the first directory when it is not 1.
QByteArray makeDng(int width, int height, int orientation = 1);

} // namespace DecodeFixtures
