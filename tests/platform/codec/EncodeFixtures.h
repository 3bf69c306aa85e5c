#pragma once

// Helpers for the encoder tests: command-line readers run on the bytes we write, and small
// walkers over GIF blocks and PNG chunks for what the readers do not report.

#include "platform/codec/ImageMetadata.h"
#include "platform/codec/TimedImage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace EncodeFixtures {

// Writes the bytes to a fresh file in the sandbox (named `name`) and returns its path.
QString saveBytes(const QString &name, const QByteArray &bytes);

// A program's standard output; a test failure naming it when it does not exit with 0.
QByteArray tool(const QString &program, const QStringList &arguments);

// Width, height and frame count as ImageMagick reports them.
struct Identified {
    int width = 0, height = 0, frames = 0;
};
Identified identify(const QString &path);

// The straight RGBA bytes of a file's first image as ImageMagick decodes it.
QByteArray magickRgba(const QString &path);

// Metadata with the given dc:title and, when asked for, a GPS position.
ImageMetadata titled(const QString &title, bool withGps);
// Metadata with GPS tags only.
ImageMetadata gpsOnly();

// The largest per-channel difference and the mean absolute difference over straight RGBA.
struct Difference {
    int largest = 0;
    double mean = 0;
};
Difference difference(const QImage &a, const QImage &b);

// What a GIF file holds, read block by block.
struct GifLayout {
    QByteArray version;                 // "GIF87a" or "GIF89a"
    std::optional<int> loopCount;       // the NETSCAPE2.0 block's count, none without one
    QList<std::optional<int>> delays;   // per image: the preceding control block's delay, if any
    QList<std::optional<int>> transparentIndex;
    bool hasXmp = false;
    bool wellFormed = false;            // ended with the trailer, every block inside the bytes
};
GifLayout gifLayout(const QByteArray &bytes);

struct PngChunk {
    QByteArray type;
    QByteArray data;
};
QList<PngChunk> pngChunks(const QByteArray &bytes);

} // namespace EncodeFixtures
