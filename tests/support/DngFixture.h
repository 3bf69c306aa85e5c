#pragma once

#include <QByteArray>

namespace DecodeFixtures {

// A minimal DNG: a small red RGB preview in the first directory and a Bayer mosaic of
// `width` × `height` 16-bit samples in a sub-directory.
QByteArray makeDng(int width, int height);

} // namespace DecodeFixtures
