// BMP and icon files through Qt's own readers, after checking the size the header states.
#include "platform/codec/DecoderSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

namespace Decoding {

// Gives a single frame in premultiplied RGBA, even when the file holds several images; imageCount
// still reports how many there are. Every failure, lack of memory included, comes back as
// corrupt().
Result<Source> decodeWithQt(const QByteArray &bytes, const char *format, const Request &request)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return corrupt();
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Tested before read(), which allocates the pixels. The decoded image is tested again below,
    // since its size need not match the one stated.
    if (!size.isValid() || !fitsCap(size.width(), size.height(), request.limits))
        return corrupt();
    QImage image;
    if (!reader.read(&image) || image.isNull() || !fitsCap(image.width(), image.height(), request.limits))
        return corrupt();
    image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return corrupt();
    // Drops the colour space tag without converting any pixel.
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
