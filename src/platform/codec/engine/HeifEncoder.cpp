/*
 * Encodes a picture whose colours are not multiplied by alpha into a complete HEIC file held in
 * memory. The pixels go row by row into a libheif image, the HEVC encoder adds that image to a
 * context, and the returned handle lets the XMP and EXIF blocks be attached to it. Only then is
 * the context serialised through appendBytes. The order matters, because metadata needs the handle
 * that encoding produces and the write must come last to include it.
 */
#include "platform/codec/EncoderSupport.h"
#include "platform/codec/engine/BuiltInCodec.h"
#include "platform/codec/PictureEncoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// HEIC through libheif's HEVC encoder plug-in (x265 on Debian), with straight alpha as an
// auxiliary alpha image and the XMP packet and EXIF block as metadata items of the primary image.

namespace {

// These deleters let unique_ptr own libheif's C objects, so the early returns in encodeHEIC
// release whatever has been created up to that point.
struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct EncoderFree {
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};
struct ImageFree {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct HandleFree {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};

// libheif may deliver the file in several pieces, so each call appends to the QByteArray passed as
// userdata. The message is a literal because heif_error carries only a pointer to it.
heif_error appendBytes(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

bool BuiltInCodec::canEncodeHEIC()
{
    // The answer depends on the encoder plug-ins libheif finds at run time, so it can differ
    // between machines with the same build.
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

namespace EncoderSupport {

Result<QByteArray> encodeHEIC(const QImage &straight, double quality, const QByteArray &xmpPacket,
                              const QByteArray &exifBlock)
{
    const QString name = QStringLiteral("HEIC");
    if (!canEncodeHEIC())
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("HEIC pictures cannot be written on this computer because no "
                                   "HEVC encoder is installed."));

    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code
            != heif_error_Ok
        || !rawEncoder)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    // A quality of 0.8 becomes 80, 1.5 is clamped to 100, and NaN or infinity falls back to 92.
    const int percent = std::isfinite(quality) ? std::clamp(int(std::round(quality * 100)), 0, 100) : 92;
    heif_encoder_set_lossy_quality(encoder.get(), percent);
    heif_encoder_set_logging_level(encoder.get(), 0);

    const bool withAlpha = hasTransparency(straight);
    const int width = straight.width();
    const int height = straight.height();
    heif_image *rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB,
                          withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          &rawImage).code
            != heif_error_Ok
        || !rawImage)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8).code
        != heif_error_Ok)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    int stride = 0;
    // The stride is libheif's own and may exceed the packed row size, so rows are addressed
    // through it and copied one at a time.
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    for (int y = 0; y < height; ++y) {
        const uchar *source = straight.constScanLine(y);
        uint8_t *target = plane + qsizetype(y) * stride;
        if (withAlpha) {
            std::memcpy(target, source, size_t(width) * 4);
        } else {
            // The fourth source byte is dropped: pixel 2 is read from bytes 8 to 10 and written to
            // bytes 6 to 8.
            for (int x = 0; x < width; ++x)
                std::memcpy(target + 3 * x, source + 4 * x, 3);
        }
    }
    heif_image_set_premultiplied_alpha(image.get(), 0);

    heif_image_handle *rawHandle = nullptr;
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle).code
            != heif_error_Ok
        || !rawHandle)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    // An empty block is simply left out, but a block that cannot be attached fails the whole
    // encoding.
    if (!xmpPacket.isEmpty()
        && heif_context_add_XMP_metadata(context.get(), handle.get(), xmpPacket.constData(),
                                         int(xmpPacket.size())).code
               != heif_error_Ok)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    if (!exifBlock.isEmpty()
        && heif_context_add_exif_metadata(context.get(), handle.get(), exifBlock.constData(),
                                          int(exifBlock.size())).code
               != heif_error_Ok)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));

    QByteArray bytes;
    heif_writer writer {};
    writer.writer_api_version = 1;
    writer.write = appendBytes;
    // The address of bytes reaches appendBytes as its userdata. A write that reports success yet
    // delivers nothing counts as a failure too.
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok || bytes.isEmpty())
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    return bytes;
}

} // namespace EncoderSupport
