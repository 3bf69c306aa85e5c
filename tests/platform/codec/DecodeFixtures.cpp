/*
 * Builds the picture files the decoder tests feed in, either by running outside tools or by
 * assembling bytes in memory, and reads results back for comparison. Failures are reported to
 * GoogleTest from inside the helpers, so a caller gets a plain value and a failure is already
 * recorded when that value is false or empty. The animated PNG writer is layered: makeApng lays
 * out the chunks in order, chunk frames each one with its length and CRC, and the big-endian
 * helpers and compressedRows supply the contents.
 */
#include "DecodeFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <tiffio.h>
#include <zlib.h>

namespace DecodeFixtures {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is two minutes (120000 ms). A tool that cannot start, runs over, crashes or exits
    // with a nonzero code counts as failed, and since the channels are merged the failure text
    // includes what it wrote to stderr.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << " failed: "
                      << process.readAll().toStdString() << process.errorString().toStdString();
        return false;
    }
    return true;
}

QByteArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // This failure is not fatal: the caller goes on with empty bytes.
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    // The ASSERT macros return from this function only, so the caller carries on after a failed
    // write.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString savePng(const QString &folder, const QString &name, const QImage &image)
{
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(image.convertToFormat(QImage::Format_RGBA8888).save(path, "PNG"));
    return path;
}

QImage load(const QString &path)
{
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// The first fact with the label wins. An absent fact compares equal to QString(), which is how
// tests check that one is missing.
QString fact(const DecodedPicture &picture, const QString &label)
{
    for (const PictureFact &f : picture.facts)
        if (f.label == label)
            return f.value;
    return {};
}


void putBe32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void chunk(QByteArray &out, const char *type, const QByteArray &data)
{
    // The length counts the data alone, while the CRC covers type and data: 13 bytes of IHDR data
    // give a length of 13 and a CRC over 17 bytes.
    putBe32(out, quint32(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    putBe32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

namespace {

void putBe16(QByteArray &out, quint16 v)
{
    const char b[2] = {char(v >> 8), char(v)};
    out.append(b, 2);
}
// Needs four bytes per pixel in R, G, B, A order. A 2 by 3 picture gives 3 * (1 + 8) = 27 bytes
// before compression.
QByteArray compressedRows(const QImage &straight)
{
    QByteArray raw;
    for (int y = 0; y < straight.height(); ++y) {
        // PNG puts a filter byte before each row; 0 means the row is stored unfiltered.
        raw.append('\0');
        raw.append(reinterpret_cast<const char *>(straight.constScanLine(y)), straight.width() * 4);
    }
    // The size goes in as the room available and comes back as the bytes used, hence the resize
    // below.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()));
    out.resize(qsizetype(size));
    return out;
}

} // namespace

QByteArray makeApng(int width, int height, const QList<ApngFrame> &frames, int plays)
{
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr;
    putBe32(ihdr, quint32(width));
    putBe32(ihdr, quint32(height));
    ihdr.append(char(8));
    ihdr.append(char(6));  // RGBA
    // Compression method, filter method and interlacing, all zero, bring the header to its 13
    // bytes.
    ihdr.append(3, '\0');
    chunk(out, "IHDR", ihdr);
    QByteArray actl;
    putBe32(actl, quint32(frames.size()));
    putBe32(actl, quint32(plays));
    chunk(out, "acTL", actl);
    // One counter runs through both fcTL and fdAT chunks, while IDAT carries no number. Three
    // frames give fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    quint32 sequence = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const ApngFrame &f = frames.at(i);
        const QImage straight = f.image.convertToFormat(QImage::Format_RGBA8888);
        QByteArray fctl;
        putBe32(fctl, sequence++);
        putBe32(fctl, quint32(straight.width()));
        putBe32(fctl, quint32(straight.height()));
        putBe32(fctl, quint32(f.x));
        putBe32(fctl, quint32(f.y));
        putBe16(fctl, quint16(f.delayNumerator));
        putBe16(fctl, quint16(f.delayDenominator));
        fctl.append(char(f.dispose));
        fctl.append(char(f.blend));
        chunk(out, "fcTL", fctl);
        const QByteArray data = compressedRows(straight);
        if (i == 0) {
            chunk(out, "IDAT", data);
        } else {
            QByteArray fdat;
            putBe32(fdat, sequence++);
            chunk(out, "fdAT", fdat + data);
        }
    }
    chunk(out, "IEND", {});
    return out;
}

} // namespace DecodeFixtures
