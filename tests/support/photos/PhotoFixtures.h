#pragma once

// A small photo library with one asset of every kind the program meets, made in a test's own
// folder, and the maker of a large library for the benchmarks.

#include "platform/photos/PhotoLibrary.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <memory>

namespace PhotoFixtures {

// The fixture's assets by original name, newest first by creation date:
//   "Clip.mp4"            2 s, 320 × 240, 30 fps H.264 (a video)
//   "Screenshot 1.png"    a screenshot by its name
//   "Red.png"             64 × 48 PNG, favourite
//   "Spin.gif"            3-frame GIF
//   "Large.jpg"           2400 × 1800 JPEG (over 4 megapixels)
//   "Raw.dng"             a camera raw
//   "Layers.kvp"          a two-layer package
//   "Shared.jpg"          read-only (a shared photo)
// Albums: "Empty" (no photos) at the top, then folder "Trips" holding album "Summer"
// (Red.png, Clip.mp4) and folder "Old" with album "Winter" (Large.jpg), then an album without
// a title holding Spin.gif.
struct Library {
    QString root;
    std::unique_ptr<PhotoLibrary> library;
    QHash<QString, QString> ids;  // original name -> local identifier
    QString emptyAlbum, summerAlbum, winterAlbum, untitledAlbum, tripsFolder, oldFolder;
};

// Makes the fixture in `root` (which must not exist yet). Failures fail the calling test.
Library make(const QString &root);

// The bytes the fixture adds.
QByteArray pngBytes(int width, int height, QColor color);
QByteArray jpegBytes(int width, int height, int quality = 90);
QByteArray gifBytes(int frames);
QByteArray kvpBytes();

// Writes `count` one-pixel photos' records and originals straight into `root` as the library
// would (no index): the library builds its index when it opens.
void writeManyPhotos(const QString &root, int count);

} // namespace PhotoFixtures
