#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>

// The PNG of one layer inside a package or recovery copy: straight RGBA, written with zlib's
// fastest level. Saving a many-layer picture stays quick this way; exported PNGs go through
// encodePicture at the normal level. Fails with fileWriteUnknown for a null image or a libpng
// failure. Pure; may run on any thread.
Result<QByteArray> encodeLayerPNG(const QImage &pixels);
