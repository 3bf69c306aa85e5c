/*
 * Makes pictures with known metadata for the codec tests by running command-line tools on files in
 * the test sandbox. Bytes go out through writeFile, a tool changes or converts them, and readFile
 * brings the result back as bytes. The picture builders end a failed tool run in an empty array,
 * which callers have to test for. A camera picture in another container starts from the camera
 * JPEG, which in turn starts from the plain JPEG.
 */
#include "MetadataFixtures.h"

#include "support/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QUuid>

namespace MetadataFixtures {

// A program that does not start within 10 seconds or finish within 60 leaves exitCode at -1 with
// no output. A crash also gives -1, so a single comparison with 0 covers these failures. Standard
// error stays out of `out`, so warnings do not mix with a listing.
ToolOutput run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ToolOutput output;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return output;
    output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    output.out = process.readAllStandardOutput();
    return output;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    // The new UUID names a separate folder for this call, so "camera.jpg" can be written many
    // times and tools can put their output beside it.
    const QString path = TestImages::freshFolder(QUuid::createUuid().toString(QUuid::Id128))
        + QLatin1Char('/') + name;
    QFile file(path);
    // A short write counts as a failure and gives an empty path. On success the QFile destructor
    // flushes and closes the file before the caller hands the path to a tool.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray plainPicture(const QString &format)
{
    // The recursion is one level deep, because "png" takes the Qt branch below.
    if (format == QLatin1String("tif") || format == QLatin1String("gif")) {
        // ImageMagick: Qt writes no GIF, and the test should not depend on a Qt TIFF plug-in.
        const QString path = writeFile(QStringLiteral("plain.png"), plainPicture(QStringLiteral("png")));
        const QString out = path + QLatin1Char('.') + format;
        if (run(QStringLiteral("convert"), {path, QStringLiteral("-compress"), QStringLiteral("lzw"), out}).exitCode != 0)
            return {};
        return readFile(out);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TestImages::asymmetric(16, 12).convertToFormat(QImage::Format_RGB32).save(&buffer, format.toLatin1().constData());
    return bytes;
}

QByteArray cameraJpeg()
{
    const QString path = writeFile(QStringLiteral("camera.jpg"), plainPicture(QStringLiteral("jpg")));
    // The # after Orientation makes exiftool take 6 as the raw number. The longitude is positive
    // because EXIF keeps the sign in the W reference.
    const ToolOutput out = run(QStringLiteral("exiftool"),
                               {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                QStringLiteral("-Make=Canon"), QStringLiteral("-Model=EOS 5D"),
                                QStringLiteral("-Orientation#=6"),
                                QStringLiteral("-GPSLatitude=37.775"), QStringLiteral("-GPSLatitudeRef=N"),
                                QStringLiteral("-GPSLongitude=122.4183"), QStringLiteral("-GPSLongitudeRef=W"),
                                QStringLiteral("-XMP-dc:Title=Bay"), QStringLiteral("-IPTC:City=Paris"),
                                QStringLiteral("-XMP-xmpMM:History={Action=saved,When=2020:01:01}"),
                                QStringLiteral("-XMP-iptcExt:LocationCreated={City=Rome}"), path});
    if (out.exitCode != 0)
        return {};
    return readFile(path);
}

QByteArray cameraPicture(const QString &format)
{
    const QString jpeg = writeFile(QStringLiteral("camera.jpg"), cameraJpeg());
    const QString out = jpeg + QLatin1Char('.') + format;
    ToolOutput made;
    if (format == QLatin1String("webp")) {
        made = run(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-metadata"),
                                             QStringLiteral("exif,xmp"), jpeg, QStringLiteral("-o"), out});
    } else if (format == QLatin1String("heic")) {
        made = run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), jpeg, QStringLiteral("-o"), out});
    } else {
        QFile plain(out);
        const QByteArray bytes = plainPicture(format);
        if (bytes.isEmpty() || !plain.open(QIODevice::WriteOnly) || plain.write(bytes) != bytes.size())
            return {};
        // Closing flushes the bytes to disk before exiftool opens the same path.
        plain.close();
        // GIF holds only XMP: the camera's EXIF goes there as XMP tags.
        const QString tags = format == QLatin1String("gif") ? QStringLiteral("-xmp:all<all:all") : QStringLiteral("-all:all");
        // The second -q silences exiftool's warnings as well as its messages.
        made = run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-tagsFromFile"), jpeg, tags, out});
    }
    return made.exitCode == 0 ? readFile(out) : QByteArray();
}

QString exiftoolListing(const QString &path)
{
    return QString::fromUtf8(
        run(QStringLiteral("exiftool"), {QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-a"), path}).out);
}

} // namespace MetadataFixtures
