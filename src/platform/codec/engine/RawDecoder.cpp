// Camera raws through LibRaw (its thread-safe build): demosaiced to 8-bit sRGB with the
// camera's white balance; LibRaw turns the picture upright itself.
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/PictureType.h"
#include "platform/codec/engine/BuiltInCodec.h"

#include <libraw/libraw.h>

#include <cstring>
#include <memory>

namespace Decoding {

Result<Source> decodeRaw(const QByteArray &bytes, const Request &request)
{
    auto raw = std::make_unique<LibRaw>(0);
    raw->set_dataerror_handler([](void *, const char *, const int) {}, nullptr);  // no stderr noise
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_color = 1;  // sRGB
    raw->imgdata.params.half_size = request.rawHalfSize ? 1 : 0;
    raw->imgdata.params.max_raw_memory_mb =
        unsigned(std::clamp<qint64>(request.limits.maxPixels * 8 / (1 << 20), 64, 4096));
    if (raw->open_buffer(const_cast<char *>(bytes.constData()), size_t(bytes.size())) != LIBRAW_SUCCESS)
        return corrupt();
    const auto &sizes = raw->imgdata.sizes;
    const unsigned maximum = raw->imgdata.color.maximum;  // read before processing rescales it
    if (!fitsCap(sizes.raw_width, sizes.raw_height, request.limits) || !fitsCap(sizes.width, sizes.height, request.limits))
        return corrupt();
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        return corrupt();
    int error = 0;
    libraw_processed_image_t *processed = raw->dcraw_make_mem_image(&error);
    if (!processed)
        return corrupt();
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> guard(
        processed, [](libraw_processed_image_t *p) { LibRaw::dcraw_clear_mem(p); });
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 8
        || !fitsCap(processed->width, processed->height, request.limits)
        || qint64(processed->data_size) < qint64(processed->width) * processed->height * 3)
        return corrupt();
    QImage image = allocateForDecoding(processed->width, processed->height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return corrupt();
    const uchar *in = processed->data;
    for (int y = 0; y < image.height(); ++y) {
        uchar *out = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }

    Properties properties;
    properties.width = sizes.width;
    properties.height = sizes.height;
    // The sensor's bits from its white level (4095 -> 12, 16383 -> 14).
    if (maximum > 0 && maximum < 65536u) {
        int bits = 0;
        while ((1u << bits) <= maximum)
            ++bits;
        properties.depth = bits;
    }

    Source source;
    source.properties = properties;
    source.frames.append(Frame{image, std::nullopt});
    return source;
}

} // namespace Decoding

namespace Decoding {

// LibRaw's open reads the maker's headers; nothing is unpacked.
std::optional<PictureHeader> probeRaw(const QByteArray &bytes, bool complete)
{
    if (!complete)
        return std::nullopt;
    auto raw = std::make_unique<LibRaw>(0);
    raw->set_dataerror_handler([](void *, const char *, const int) {}, nullptr);
    if (raw->open_buffer(const_cast<char *>(bytes.constData()), size_t(bytes.size())) != LIBRAW_SUCCESS)
        return std::nullopt;
    PictureHeader header;
    header.width = statedDimension(raw->imgdata.sizes.width);
    header.height = statedDimension(raw->imgdata.sizes.height);
    // The sensor's size; LibRaw turns its output by `flip` (3 half a turn, 5 and 6 a quarter).
    switch (raw->imgdata.sizes.flip) {
    case 3: header.orientation = 3; break;
    case 5: header.orientation = 8; break;
    case 6: header.orientation = 6; break;
    default: break;
    }
    return header;
}

} // namespace Decoding

// A TIFF-structured file that LibRaw takes as a camera raw: it refuses plain 8-bit and RGB
// TIFF files itself, so acceptance means raw sensor data.
QString BuiltInCodec::rawIdentifier(const QByteArray &bytes)
{
    auto raw = std::make_unique<LibRaw>(0);
    if (raw->open_buffer(const_cast<char *>(bytes.constData()), size_t(bytes.size())) != LIBRAW_SUCCESS)
        return {};
    const QString make = QString::fromLatin1(raw->imgdata.idata.make).toLower();
    if (raw->imgdata.idata.dng_version != 0)
        return PictureType::dng();
    if (make.startsWith(QLatin1String("nikon")))
        return QStringLiteral("com.nikon.raw-image");
    if (make.startsWith(QLatin1String("sony")))
        return QStringLiteral("com.sony.arw-raw-image");
    if (make.startsWith(QLatin1String("canon")))
        return QStringLiteral("com.canon.cr2-raw-image");
    if (make.startsWith(QLatin1String("pentax")) || make.startsWith(QLatin1String("ricoh")))
        return QStringLiteral("com.pentax.raw-image");
    return QStringLiteral("public.camera-raw-image");
}
