/*
 * Builds the inputs of the file tests and reaches the tools and files around them. The picture
 * builders make encoded images, a layered snapshot and a bare package dictionary, all from fixed
 * formulas, so a test can compute the expected colours itself. Helpers that return bytes or text
 * mostly answer failure with an empty value, so callers check for emptiness where the reason
 * matters.
 */
#include "FilesFixtures.h"

#include "objects/MarkObject.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"

#include <QFile>
#include <QProcess>

namespace FilesFixtures {

// A file that cannot be opened and an empty file give the same result.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.start(program, arguments);
    // Starting may take 10 seconds and the run 120. On a timeout the function leaves early, and
    // the QProcess destructor kills a program that is still running.
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return false;
    // The output is handed over before the exit code is looked at, so a caller also gets what a
    // failing program printed; after a timeout it stays untouched.
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString plistutilXml(const QByteArray &bytes)
{
    const QString path = TestImages::freshFolder(QStringLiteral("plistutil")) + QStringLiteral("/in.plist");
    writeFile(path, bytes);
    QByteArray xml;
    if (!run(QStringLiteral("plistutil"), {QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("xml")}, &xml))
        return {};
    return QString::fromUtf8(xml);
}

QByteArray pngBytes(const QImage &image)
{
    return encodePicture({TimedImage{image, 0.1}}, 0, PictureType::png(), std::nullopt, 1).value_or(QByteArray());
}

QByteArray jpegBytes(const QImage &image, double quality)
{
    return encodePicture({TimedImage{image, 0.1}}, 0, PictureType::jpeg(), std::nullopt, quality).value_or(QByteArray());
}

ImageMetadata titled(const QString &title)
{
    // Starting from no metadata makes the title the only value, so results can be compared with it
    // as a whole.
    return *setMetadataValue(title, QStringLiteral("dc:title"), std::nullopt);
}

QColor colour(int frame, int layer)
{
    // Hues are spread by frame and layer: frame 1, layer 1 gives 97 + 41 = 138. Layer 0 is opaque
    // and the ones above it have alpha 128.
    return QColor::fromHsv((frame * 97 + layer * 41) % 360, 200, 230, layer == 0 ? 255 : 128);
}

CanvasSnapshot layeredPicture(int width, int height, int frames, int layers)
{
    CanvasSnapshot snapshot;
    snapshot.width = width;
    snapshot.height = height;
    for (int f = 0; f < frames; ++f) {
        Frame frame;
        frame.id = QUuid::createUuid();
        // Delays of 0.25, 0.75, 1.25 and so on are exact in binary, so they can be compared
        // without a tolerance.
        frame.delay = 0.25 + 0.5 * f;
        frame.activeIndex = layers - 1;
        for (int l = 0; l < layers; ++l) {
            QImage pixels(width, height, QImage::Format_RGBA8888_Premultiplied);
            pixels.fill(Qt::transparent);
            // An odd height gives the extra row to the filled part: height 3 fills rows 1 and 2,
            // and height 1 fills its only row. The row copy needs both images to hold four bytes
            // per pixel in the same layout.
            const QImage half = TestImages::filled(width, height - height / 2, colour(f, l));
            for (int y = 0; y < half.height(); ++y)
                std::memcpy(pixels.scanLine(height / 2 + y), half.constScanLine(y), size_t(width) * 4);
            // The third layer is hidden. Opacity falls by a quarter per layer, so it stays within
            // 0 to 1 for at most five layers.
            LayerSnapshot layer{QUuid::createUuid(), QStringLiteral("Layer %1").arg(l), l != 2, 1.0 - 0.25 * l, pixels, {}};
            if (l == 1)
                layer.objects.append(MarkObject{.tool = Tool::line, .a = QPointF(1, 1), .b = QPointF(width - 1, height - 1),
                                                .left = QStringLiteral("#FF0000"), .size = 2});
            frame.layers.append(layer);
        }
        snapshot.frames.append(frame);
    }
    return snapshot;
}

PlistDictionary packageDictionary(qint64 width, qint64 height, const QByteArray &png)
{
    // This is the single-frame form, with the layers directly at the root and no frame keys.
    PlistDictionary layer;
    layer.insert(QStringLiteral("name"), QStringLiteral("Base Layer"));
    layer.insert(QStringLiteral("visible"), true);
    layer.insert(QStringLiteral("opacity"), 1.0);
    layer.insert(QStringLiteral("png"), png);
    PlistDictionary root;
    root.insert(QStringLiteral("version"), PlistValue(qint64(5)));
    root.insert(QStringLiteral("width"), PlistValue(width));
    root.insert(QStringLiteral("height"), PlistValue(height));
    root.insert(QStringLiteral("activeLayer"), PlistValue(qint64(0)));
    root.insert(QStringLiteral("layers"), PlistValue::Array{PlistValue(layer)});
    return root;
}

QByteArray binary(const PlistDictionary &dictionary)
{
    return PlistValue(dictionary).toBinary().value_or(QByteArray());
}

} // namespace FilesFixtures
