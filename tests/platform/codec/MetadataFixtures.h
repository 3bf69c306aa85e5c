#pragma once

// Picture files with known metadata, made with exiftool, and the command-line readers the
// round-trip tests compare against.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MetadataFixtures {

struct ToolOutput {
    int exitCode = -1;
    QByteArray out;
};

// Runs a program with an argument list (no shell) and waits for it.
ToolOutput run(const QString &program, const QStringList &arguments);

// Writes `bytes` to a fresh file in the test sandbox and returns its path.
QString writeFile(const QString &name, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// A small plain picture of the given format ("jpg", "png", "tif", "gif"), without any metadata.
QByteArray plainPicture(const QString &format);

// A JPEG carrying EXIF Make "Canon", Model "EOS 5D", orientation 6, GPS 37.775 N 122.4183 W
// (37° 46′ 30″, 122° 25′ 6″), the XMP title "Bay", the IPTC city "Paris", an XMP history
// (an array of structures) and an IPTC extension LocationCreated with the city "Rome".
QByteArray cameraJpeg();

// The camera JPEG's metadata carried over into another container: "png", "tif" (exiftool
// copies every tag), "gif" (exiftool writes every tag as XMP), "webp" (cwebp keeps EXIF and XMP), "heic" (heif-enc keeps EXIF and XMP).
// Empty when the tool cannot make it (heif-enc without an HEVC encoder).
QByteArray cameraPicture(const QString &format);

// `exiftool -G1 -s` of a file: one "[Group] Tag : value" line per tag.
QString exiftoolListing(const QString &path);

} // namespace MetadataFixtures
