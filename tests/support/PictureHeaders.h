#pragma once

// Picture files whose headers state a size far larger than their few bytes: for the code that
// decides from headers alone, without a test having to make, hold or decode a huge picture.

#include <QByteArray>

namespace PictureHeaders {

// A GIF whose logical screen is width × height, holding `frames` images of one pixel each.
// It decodes, so a reader that decodes it allocates the whole screen per frame.
QByteArray gif(int width, int height, int frames);

// A PNG with its IHDR, optional chunks of `paddingBytes` before it goes on (a text chunk) and,
// when frames > 0, an acTL chunk after them; then a tiny IDAT and IEND. Not decodable.
QByteArray png(quint32 width, quint32 height, int frames = 0, int paddingBytes = 0);

// A baseline JPEG start: SOI, an APP15 segment of `paddingBytes` (0 for none) and a frame
// header stating width × height; then EOI. Not decodable.
QByteArray jpeg(int width, int height, int paddingBytes = 0);

} // namespace PictureHeaders
