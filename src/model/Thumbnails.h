#pragma once

#include <QImage>
#include <QSize>

// Thumbnails of layers and frames are fitted into 112 × 112: reduced, never enlarged.
namespace Thumbnails {

inline constexpr double side = 112;

// scale = min(112 ÷ w, 112 ÷ h, 1) in double precision; each side truncated, at least 1.
QSize sizeFor(int width, int height);

// A cleared (transparent) premultiplied bitmap of at least 1 × 1.
QImage clearedBitmap(int width, int height);

// A transparent thumbnail of the size a width × height picture gets.
QImage blankThumbnail(int width, int height);

// `image` reduced (area-averaged) into a cleared bitmap of the thumbnail size of width × height.
QImage fitted(const QImage &image, int width, int height);

} // namespace Thumbnails
