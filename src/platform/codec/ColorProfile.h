#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Colour management of decoded pixels through Little CMS: everything leaves the decoder in sRGB.
namespace ColorProfile {

// The profile's description ("Display P3"); empty when the bytes are no readable profile.
QString description(const QByteArray &icc);

// Converts straight (unpremultiplied) RGBA8888 pixels from an RGB profile to sRGB in place,
// alpha untouched. Returns false and leaves the pixels as they are when the profile is
// unreadable or not an RGB profile.
bool convertToSRGB(QImage &straightRGBA, const QByteArray &icc);

// CMYK rows (4 bytes a pixel, `inverted` when 255 means no ink, as in Adobe JPEG files)
// converted to opaque sRGB RGBA8888 rows of the same width. With a usable CMYK profile Little
// CMS converts; without one the plain complement formula does.
void cmykRowsToSRGB(const unsigned char *cmyk, qsizetype cmykStride, unsigned char *rgba,
                    qsizetype rgbaStride, int width, int height, bool inverted, const QByteArray &icc);

} // namespace ColorProfile
