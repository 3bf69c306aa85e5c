#pragma once

// Fixture files for the decoder tests, made at test time by the Debian tools (ImageMagick,
// cjpeg, exiftool, tiffcp, img2webp, ffmpeg, heif-enc) in a sandbox folder, or in code.

#include "platform/codec/PictureDecoder.h"
#include "support/DngFixture.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace DecodeFixtures {

// Runs a tool with an argument list; false (and a test failure naming it) when it fails.
bool run(const QString &program, const QStringList &arguments);

QByteArray read(const QString &path);
void write(const QString &path, const QByteArray &bytes);

// Saves a picture as PNG in `folder` and returns the path.
QString savePng(const QString &folder, const QString &name, const QImage &image);

// Loads a file with Qt's reader, premultiplied RGBA8888 (for reference pictures).
QImage load(const QString &path);

// The value of a fact, or an empty text when absent.
QString fact(const DecodedPicture &picture, const QString &label);

// A big-endian 32-bit number, and a PNG chunk with its length and CRC, appended to `out`.
void putBe32(QByteArray &out, quint32 v);
void chunk(QByteArray &out, const char *type, const QByteArray &data);

// One frame of an animated PNG built in code.
struct ApngFrame {
    QImage image;  // straight RGBA of the frame's own region
    int x = 0, y = 0;
    int delayNumerator = 1, delayDenominator = 10;
    int dispose = 0, blend = 0;
};
// The first frame is the default image and must cover the canvas.
QByteArray makeApng(int width, int height, const QList<ApngFrame> &frames, int plays);

} // namespace DecodeFixtures
