#pragma once

// Pictures, packages and tools shared by the file tests.

#include "model/CanvasSnapshot.h"
#include "platform/PlistValue.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace FilesFixtures {

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Runs a program with an argument list; false when it cannot start or exits with an error.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

// The XML form of property-list bytes as plistutil prints it; empty when plistutil refuses.
QString plistutilXml(const QByteArray &bytes);

QByteArray pngBytes(const QImage &image);
QByteArray jpegBytes(const QImage &image, double quality = 0.9);

// Metadata holding one title.
ImageMetadata titled(const QString &title);

// A picture of `frames` frames with `layers` layers each; layer l of frame f is filled with
// colour(f, l) on its lower half and clear above. Layer 1 of every frame carries a line object.
CanvasSnapshot layeredPicture(int width, int height, int frames, int layers);
QColor colour(int frame, int layer);

// A package dictionary with one layer holding `png`, to be altered by a test.
PlistDictionary packageDictionary(qint64 width, qint64 height, const QByteArray &png);
QByteArray binary(const PlistDictionary &dictionary);

} // namespace FilesFixtures
