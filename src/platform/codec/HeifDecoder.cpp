// HEIF and HEIC through libheif: the primary image, with libheif's own rotation and mirroring
// (the EXIF orientation of these files is never applied again); other top-level images are
// counted as skipped pages.
#include "platform/codec/ColorProfile.h"
#include "platform/codec/DecoderSupport.h"

#include <libheif/heif.h>

#include <QThread>

#include <cstring>

namespace {

using namespace Decoding;

// The four deleters let std::unique_ptr own libheif's C objects, so each early return in
// decodeHeif releases whatever was obtained up to then, in reverse order of declaration.
struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

} // namespace

namespace Decoding {

// Opens the container, checks the sizes, reads the colour profile, and only then decodes and
// copies the pixels. The size limits are tested on the stated sizes before the costly decode and
// once more on the decoded plane, whose size is what the copy relies on.
Result<Source> decodeHeif(const QByteArray &bytes, const Request &request)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return corrupt();
    // The count stays between 1 and 8, so a machine with 16 hardware threads uses 8.
    heif_context_set_max_decoding_threads(context.get(), std::clamp(QThread::idealThreadCount(), 1, 8));
    // libheif reads straight from `bytes` here, so the buffer must stay alive and unchanged for as
    // long as the context is in use.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return corrupt();
    const int count = heif_context_get_number_of_top_level_images(context.get());
    heif_image_handle *rawHandle = nullptr;
    if (count < 1 || heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return corrupt();
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // The ispe size is the one before the file's own rotation or cropping, the size above the one
    // after it. A picture stored as 4000 × 3000 and turned by 90° has width 3000 but ispe width
    // 4000.
    const qint64 storedWidth = heif_image_handle_get_ispe_width(handle.get());
    const qint64 storedHeight = heif_image_handle_get_ispe_height(handle.get());
    if (!fitsCap(width, height, request.limits) || !fitsCap(std::max<qint64>(storedWidth, 1), std::max<qint64>(storedHeight, 1), request.limits))
        return corrupt();

    QByteArray icc;
    const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(handle.get());
    if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
        // A profile of 64 MiB or more is passed over instead of allocated, and the picture then
        // decodes as if it had none.
        if (size > 0 && size < (64u << 20)) {
            icc.resize(qsizetype(size));
            if (heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code != heif_error_Ok)
                icc.clear();
        }
    }

    Properties properties;
    // The properties prefer the stored size, so for a turned picture their axes are swapped
    // against those of the decoded frame.
    properties.width = int(storedWidth > 0 ? storedWidth : width);
    properties.height = int(storedHeight > 0 ? storedHeight : height);
    // libheif gives a negative number when the depth is unknown; the property then keeps its
    // default.
    if (const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get()); bits > 0)
        properties.depth = bits;
    if (const QString name = ColorProfile::description(icc); !name.isEmpty())
        properties.profileName = name;

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
            != heif_error_Ok
        || !rawImage)
        return corrupt();
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The copy below reads outWidth * 4 bytes from each row, so a row 100 pixels wide needs a
    // stride of at least 400.
    if (!plane || outWidth <= 0 || outHeight <= 0 || !fitsCap(outWidth, outHeight, request.limits)
        || stride < outWidth * 4)
        return corrupt();
    const bool premultipliedAlpha = heif_image_is_premultiplied_alpha(image.get());
    QImage out(outWidth, outHeight, premultipliedAlpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (out.isNull())
        return corrupt();
    // Rows are copied one by one because the two images may pad their lines differently.
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(out.scanLine(y), plane + qsizetype(y) * stride, size_t(outWidth) * 4);
    if (!icc.isEmpty()) {
        // The profile has to be applied to straight colours, since premultiplied ones are already
        // scaled by their alpha. The premultiplied form is restored when the frame is stored.
        out.convertTo(QImage::Format_RGBA8888);
        ColorProfile::convertToSRGB(out, icc);
    }

    Source source;
    source.imageCount = count;
    source.properties = properties;
    source.frames.append(Frame{premultiplied(std::move(out)), std::nullopt});
    return source;
}

} // namespace Decoding
