/*
 * Runs external programs on encoded files, builds metadata from XMP text, compares images and
 * walks GIF and PNG bytes. identify and magickRgba both go through tool, which records a test
 * failure and returns empty bytes when a program fails, so callers check sizes before indexing.
 * The two walkers stop at the first thing they cannot follow and return what they have gathered up
 * to there.
 */
#include "EncodeFixtures.h"

#include "MetadataFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <cstdlib>

namespace EncodeFixtures {

QString saveBytes(const QString &name, const QByteArray &bytes)
{
    return MetadataFixtures::writeFile(name, bytes);
}

// Arguments go to the program directly without a shell, so characters such as % and [0] need no
// quoting. The failure is not fatal: the test carries on with an empty result.
QByteArray tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " failed: " << process.readAllStandardError().left(2000).toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// ImageMagick turns the escaped \n into a line break, which gives one "width height" line per
// frame. The size kept is that of the last line, and after a failed run all three fields stay 0.
Identified identify(const QString &path)
{
    const QByteArray out = tool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h\\n"), path});
    Identified result;
    const QList<QByteArray> lines = out.trimmed().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        result.width = fields[0].toInt();
        result.height = fields[1].toInt();
        ++result.frames;
    }
    return result;
}

// [0] picks the first frame, and depth 8 fixes one byte per channel, so the result has width *
// height * 4 bytes.
QByteArray magickRgba(const QString &path)
{
    return tool(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("-depth"),
                                            QStringLiteral("8"), QStringLiteral("rgba:-")});
}

namespace {

// The body is placed inside rdf:Description as it stands. It must be well-formed XML and use only
// the prefixes rdf, dc and exif, which are declared here.
ImageMetadata parse(const QString &body)
{
    const QString text = QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">%1</rdf:Description></rdf:RDF></x:xmpmeta>")
                             .arg(body);
    const std::optional<ImageMetadata> metadata = ImageMetadata::fromXmpPacket(text.toUtf8());
    if (!metadata) {
        ADD_FAILURE() << "fixture metadata does not parse";
        // There is no metadata value to return at this point, so the whole run ends.
        std::abort();
    }
    return *metadata;
}

const QString gpsElements = QStringLiteral(
    "<exif:GPSLatitude>37,46.500000N</exif:GPSLatitude>"
    "<exif:GPSLongitude>122,25.098000W</exif:GPSLongitude>");

} // namespace

// The title goes into the XML unescaped, so it must not contain characters such as & or <.
ImageMetadata titled(const QString &title, bool withGps)
{
    return parse(QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li>"
                                "</rdf:Alt></dc:title>")
                     .arg(title)
                 + (withGps ? gpsElements : QString()));
}

ImageMetadata gpsOnly()
{
    return parse(gpsElements);
}

// Both images are converted to straight RGBA first, so their storage formats may differ. Images of
// different sizes report 255 for both values, which also fails the limits the callers set.
Difference difference(const QImage &a, const QImage &b)
{
    Difference result;
    if (a.size() != b.size()) {
        ADD_FAILURE() << "sizes differ";
        result.largest = 255;
        result.mean = 255;
        return result;
    }
    const QImage sa = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage sb = b.convertToFormat(QImage::Format_RGBA8888);
    double total = 0;
    for (int y = 0; y < sa.height(); ++y) {
        const uchar *ra = sa.constScanLine(y);
        const uchar *rb = sb.constScanLine(y);
        for (int i = 0; i < sa.width() * 4; ++i) {
            const int d = std::abs(int(ra[i]) - int(rb[i]));
            result.largest = std::max(result.largest, d);
            total += d;
        }
    }
    // Alpha counts as a fourth channel. Between opaque pictures it adds nothing, so an average
    // colour difference of 4 gives a mean of 3.
    result.mean = total / (double(sa.width()) * sa.height() * 4);
    return result;
}

// Every early return leaves wellFormed false; only a trailer in the last byte sets it.
GifLayout gifLayout(const QByteArray &bytes)
{
    GifLayout layout;
    if (bytes.size() < 13)
        return layout;
    layout.version = bytes.left(6);
    // Reading past the end gives 0, so fields can be looked up without a check each time. The
    // skipping below notices when a block runs out of the data.
    const auto byte = [&](qsizetype at) { return at < bytes.size() ? uchar(bytes[at]) : uchar(0); };
    // Six signature bytes and seven of screen description come first. If the flag bit is set, a
    // colour table follows with 2^(n+1) entries of three bytes: n = 7 gives 256 entries, 768
    // bytes.
    qsizetype at = 13;
    if (byte(10) & 0x80)
        at += 3 * (qsizetype(1) << ((byte(10) & 7) + 1));
    // Skips data sub-blocks; false when they run past the end.
    const auto skipBlocks = [&](qsizetype &position) {
        while (position < bytes.size()) {
            const int length = byte(position);
            position += 1 + length;
            if (length == 0)
                return position <= bytes.size();
        }
        return false;
    };
    // A control block applies to the next image only, so its values wait here until that image has
    // been read.
    std::optional<int> pendingDelay;
    std::optional<int> pendingTransparent;
    while (at < bytes.size()) {
        const uchar introducer = byte(at);
        if (introducer == 0x3B) {
            layout.wellFormed = at + 1 == bytes.size();
            return layout;
        }
        if (introducer == 0x21) {
            const uchar label = byte(at + 1);
            qsizetype position = at + 2;
            // position is at the size byte: flags follow at +1, the delay at +2 and +3 with the
            // low byte first, and the transparent index at +4. The index counts only when flag bit
            // 0 is set.
            if (label == 0xF9 && byte(position) == 4) {
                pendingDelay = byte(position + 2) | (byte(position + 3) << 8);
                pendingTransparent.reset();
                if (byte(position + 1) & 1)
                    pendingTransparent = byte(position + 4);
            } else if (label == 0xFF && byte(position) == 11) {
                const QByteArray application = bytes.mid(position + 1, 11);
                if (application == "NETSCAPE2.0" && byte(position + 12) == 3 && byte(position + 13) == 1)
                    layout.loopCount = byte(position + 14) | (byte(position + 15) << 8);
                if (application == "XMP DataXMP")
                    layout.hasXmp = true;
            }
            // position still points at the first length byte, so this passes over the whole
            // extension, including kinds not examined above.
            if (!skipBlocks(position))
                return layout;
            at = position;
            continue;
        }
        if (introducer == 0x2C) {
            const uchar flags = byte(at + 9);
            qsizetype position = at + 10;
            if (flags & 0x80)
                position += 3 * (qsizetype(1) << ((flags & 7) + 1));
            position += 1;  // LZW minimum code size
            if (!skipBlocks(position))
                return layout;
            // Added only after the image data has been walked to its end, so a cut-off image is
            // not counted and both lists keep the same length.
            layout.delays.append(pendingDelay);
            layout.transparentIndex.append(pendingTransparent);
            pendingDelay.reset();
            pendingTransparent.reset();
            at = position;
            continue;
        }
        return layout;
    }
    return layout;
}

// After the 8-byte signature, each chunk takes 12 bytes plus its data: length, type and checksum
// are four bytes each. The checksum is not verified. A chunk whose length exceeds the remaining
// bytes ends the list.
QList<PngChunk> pngChunks(const QByteArray &bytes)
{
    QList<PngChunk> chunks;
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (qsizetype(length) > bytes.size() - at - 12)
            break;
        chunks.append({bytes.mid(at + 4, 4), bytes.mid(at + 8, length)});
        at += 12 + qsizetype(length);
    }
    return chunks;
}

} // namespace EncodeFixtures
