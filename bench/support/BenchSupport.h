#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Shared pieces of the benchmarks: every benchmark binary links the one main (offscreen Qt
// application, then Google Benchmark) and times Debian's tools through these.
namespace BenchSupport {

// Wall-clock seconds a tool took; a tool that fails stops the benchmark run, since its time
// would mean nothing.
double toolSeconds(const QString &program, const QStringList &arguments);

// The same for ImageMagick's convert.
double convertSeconds(const QStringList &arguments);

// ImageMagick's own cache format of a picture, written once per name into the scratch folder,
// so its runs spend little time reading.
QString magickCopy(const QImage &image, const QString &name);

// The time convert takes to draw `draw` on a picture in its cache format, less the time it
// takes to read and write the same picture.
double magickDrawSeconds(const QString &picture, const QStringList &draw);

// A photo-like picture: smooth gradients with a little noise, fully opaque, the same for the
// same seed.
QImage photo(int width, int height, int seed);

// An edited layer: clear, with a dozen painted ellipses and strokes, the same for the same seed.
QImage paintedLayer(int width, int height, int seed);

// The layers of a five-layer picture: a photo at the bottom and four painted layers on it.
QList<QImage> fiveLayers(int width, int height);

// A 30-second 1920 × 1080 test clip at 25 fps with key frames 2 s apart, made once per run by
// ffmpeg into the scratch folder: H.264 with B-frames in MP4, or VP9 in WebM.
QString hdClip(bool webm);

// A temporary folder for the run's fixture files, and a path inside it.
QString scratchFolder();
QString scratchFile(const QString &name);

} // namespace BenchSupport
