#pragma once

// Internals shared by the format encoders behind encodePicture.

#include "platform/Result.h"
#include "platform/codec/PngWriting.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace EncoderSupport {

// A frame on its way into a file: its pixels and the delay in seconds.
struct Frame {
    // Straight Format_RGBA8888, all frames of one call the same size; for JPEG and BMP, which
    // hold no alpha, premultiplied Format_RGBA8888_Premultiplied.
    QImage pixels;
    double delay = 0.1;
};

// Whether any pixel is not fully opaque.
bool hasTransparency(const QImage &straight);

// Integral delay in units of 1/denominator second, halves away from zero, within 0..maximum.
int delayInUnits(double seconds, int denominator, int maximum);

QString failureMessage(const QString &typeName);

// Each writes one file's bytes without metadata (GIF takes the XMP packet, HEIC the XMP packet
// and the EXIF block, TIFF header first; each may be empty). Animated types take every frame;
// the others take frames.first() only.
Result<QByteArray> encodePNG(const QList<Frame> &frames, int loopCount, PngWriting writing);
Result<QByteArray> encodeJPEG(const QImage &premultiplied, double quality);
Result<QByteArray> encodeTIFF(const QImage &straight);
Result<QByteArray> encodeGIF(const QList<Frame> &frames, int loopCount, const QByteArray &xmpPacket);
Result<QByteArray> encodeHEIC(const QImage &straight, double quality, const QByteArray &xmpPacket,
                              const QByteArray &exifBlock);
Result<QByteArray> encodeBMP(const QImage &premultiplied);

} // namespace EncoderSupport
