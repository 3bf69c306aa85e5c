// BMP and icon files through Qt's own readers, after checking the size the header states.
#include "platform/codec/DecoderSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

namespace {

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16)
           | (quint32(quint8(b[at + 3])) << 24);
}
quint16 le16(const QByteArray &b, qsizetype at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }

// Qt's reader fills missing rows of a cut-off BMP silently; an uncompressed one must hold all
// the rows its header declares.
bool bmpHoldsItsRows(const QByteArray &bytes)
{
    if (bytes.size() < 26)
        return false;
    const quint32 headerSize = le32(bytes, 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (headerSize == 12) {
        width = le16(bytes, 18);
        height = le16(bytes, 20);
        bits = le16(bytes, 24);
    } else if (headerSize >= 40 && bytes.size() >= 34) {
        width = qint32(le32(bytes, 18));
        height = qint32(le32(bytes, 22));
        bits = le16(bytes, 28);
        compression = le32(bytes, 30);
    } else {
        return false;
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return true;  // run-length data has no fixed size; Qt checks it as it reads
    if (width <= 0 || height == 0 || bits <= 0 || bits > 32)
        return false;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    return qint64(le32(bytes, 10)) + rowBytes * std::abs(height) <= bytes.size();
}

} // namespace

namespace Decoding {

Result<Source> decodeWithQt(const QByteArray &bytes, const char *format, const Request &request)
{
    if (qstrcmp(format, "bmp") == 0 && !bmpHoldsItsRows(bytes))
        return corrupt();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return corrupt();
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || !fitsCap(size.width(), size.height(), request.limits))
        return corrupt();
    QImage image;
    if (!reader.read(&image) || image.isNull() || !fitsCap(image.width(), image.height(), request.limits))
        return corrupt();
    image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return corrupt();
    image.setColorSpace(QColorSpace());

    Properties properties;
    properties.width = image.width();
    properties.height = image.height();
    properties.depth = 8;

    Source source;
    source.imageCount = std::max(1, reader.imageCount());
    source.properties = properties;
    source.frames.append(Frame{image, std::nullopt});
    return source;
}

} // namespace Decoding

namespace Decoding {

// A bitmap's header is at its start; an icon's images are found through its directory, which
// may point anywhere.
std::optional<PictureHeader> probeWithQt(const QByteArray &bytes, const char *format, bool complete)
{
    if (!complete && qstrcmp(format, "bmp") != 0)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    PictureHeader header;
    header.width = statedDimension(size.width());
    header.height = statedDimension(size.height());
    header.imageCount = std::max(1, reader.imageCount());
    return header;
}

} // namespace Decoding
