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
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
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

QString fact(const DecodedPicture &picture, const QString &label)
{
    for (const PictureFact &f : picture.facts)
        if (f.label == label)
            return f.value;
    return {};
}

namespace {

struct MemoryFile {
    QByteArray bytes;
    toff_t at = 0;
};

tmsize_t memRead(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<MemoryFile *>(h);
    const tmsize_t available = std::max<tmsize_t>(0, tmsize_t(m->bytes.size()) - tmsize_t(m->at));
    n = std::min(n, available);
    std::memcpy(buf, m->bytes.constData() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}
tmsize_t memWrite(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<MemoryFile *>(h);
    if (qsizetype(m->at + toff_t(n)) > m->bytes.size())
        m->bytes.resize(qsizetype(m->at + toff_t(n)));
    std::memcpy(m->bytes.data() + m->at, buf, size_t(n));
    m->at += toff_t(n);
    return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<MemoryFile *>(h);
    m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : toff_t(m->bytes.size()) + off;
    return m->at;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(static_cast<MemoryFile *>(h)->bytes.size()); }
int memMap(thandle_t, void **, toff_t *) { return 0; }
void memUnmap(thandle_t, void *, toff_t) {}

} // namespace

QByteArray makeDng(int width, int height, int orientation)
{
    MemoryFile file;
    TIFF *tiff = TIFFClientOpen("dng", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
    if (!tiff)
        return {};
    static const uint8_t version[4] = {1, 4, 0, 0};
    // Preview: 8 × 6 pure red RGB, the first directory, as cameras write it.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 6);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Kolvane");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Kolvane Test Camera");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    if (orientation != 1)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    static const float matrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    static const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    uint64_t subOffsets[1] = {0};
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, subOffsets);
    for (int y = 0; y < 6; ++y) {
        uint8_t row[8 * 3];
        for (int x = 0; x < 8; ++x) {
            row[3 * x] = 255;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = 0;
        }
        TIFFWriteScanline(tiff, row, uint32_t(y), 0);
    }
    TIFFWriteDirectory(tiff);
    // The raw mosaic: RGGB, a flat mid level.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    static const uint16_t repeat[2] = {2, 2};
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t white = 4095;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(size_t(width), 2048);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return file.bytes;
}

void putBe32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void chunk(QByteArray &out, const char *type, const QByteArray &data)
{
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
QByteArray compressedRows(const QImage &straight)
{
    QByteArray raw;
    for (int y = 0; y < straight.height(); ++y) {
        raw.append('\0');
        raw.append(reinterpret_cast<const char *>(straight.constScanLine(y)), straight.width() * 4);
    }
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
    ihdr.append(3, '\0');
    chunk(out, "IHDR", ihdr);
    QByteArray actl;
    putBe32(actl, quint32(frames.size()));
    putBe32(actl, quint32(plays));
    chunk(out, "acTL", actl);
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
