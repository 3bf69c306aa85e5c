/*
 * Passes encoding and the HEIC question to the codec engine, and tests an image for transparent
 * pixels. That test reads the rows directly, so it needs four bytes a pixel with alpha as the
 * fourth.
 */
#include "platform/codec/PictureEncoder.h"

#include "platform/codec/CodecEngine.h"
#include "platform/codec/EncoderSupport.h"

#include <cstring>

Result<QByteArray> encodePicture(const QList<TimedImage> &images, int loopCount, const QString &typeIdentifier,
                                 const std::optional<ImageMetadata> &metadata, double quality, PngWriting png)
{
    return CodecEngine::get().encodePicture(images, loopCount, typeIdentifier, metadata, quality, png);
}

bool canEncodeHEIC()
{
    return CodecEngine::get().canEncodeHEIC();
}

namespace EncoderSupport {

bool hasTransparency(const QImage &straight)
{
    // Two pixels a word; the alpha bytes (the 4th and 8th) of two RGBA pixels read as one word.
    constexpr quint64 alphas = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0xff000000ff000000u : 0x000000ff000000ffu;
    const int width = straight.width();
    const int height = straight.height();
    for (int y = 0; y < height; ++y) {
        const uchar *row = straight.constScanLine(y);
        // Starts with every bit set; ANDing the pairs in keeps the alpha bits set only while each
        // alpha is 255. A single 254 clears one for the whole row.
        quint64 all = ~quint64(0);
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            quint64 pair;
            // Copied because a row address need not suit an 8-byte read.
            std::memcpy(&pair, row + 4 * x, sizeof pair);
            all &= pair;
        }
        // An odd width leaves one pixel outside the pairs, tested alone.
        if ((all & alphas) != alphas || (x < width && row[4 * x + 3] != 255))
            return true;
    }
    return false;
}

} // namespace EncoderSupport
