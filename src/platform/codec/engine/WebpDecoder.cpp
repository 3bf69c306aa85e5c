// WebP through libwebp: still pictures with WebPDecode, animations with the demuxer (facts,
// per-frame durations) and the animation decoder (compositing onto the canvas).
#include "platform/codec/ColorProfile.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/ExifFacts.h"
#include "platform/codec/ExifOrientation.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace Decoding;

struct DemuxFree {
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
struct AnimFree {
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Copies the first chunk of that name, counted from 1, out of the demuxer's data, so the result
// outlives the iterator. An absent chunk gives an empty array.
QByteArray chunk(WebPDemuxer *demux, const char *fourcc)
{
    WebPChunkIterator iterator{};
    QByteArray out;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &iterator))
        out = QByteArray(reinterpret_cast<const char *>(iterator.chunk.bytes), qsizetype(iterator.chunk.size));
    WebPDemuxReleaseChunkIterator(&iterator);
    return out;
}

// The rows of a still picture the incremental decoder gets from bytes that end early or go
// bad, decoded into `image` (rows past them are made transparent); 0 when it gets none.
int decodeRowsIncrementally(const WebPData &data, QImage &image)
{
    // The decoder writes straight into the image's own buffer, so there is nothing to copy
    // afterwards, but the image must not be detached or freed before WebPIDelete.
    WebPIDecoder *decoder = WebPINewRGB(MODE_RGBA, image.bits(), size_t(image.sizeInBytes()), int(image.bytesPerLine()));
    if (!decoder)
        return 0;
    // The status is ignored on purpose: data that ends early or goes bad makes it something other
    // than OK, yet the rows finished before that can still be fetched.
    WebPIAppend(decoder, data.bytes, data.size);
    int lastRow = 0, width = 0, height = 0, stride = 0;
    const bool got = WebPIDecGetRGB(decoder, &lastRow, &width, &height, &stride) != nullptr;
    WebPIDelete(decoder);
    // The image was sized from the canvas, so a bitstream that reports another size would not
    // match its rows.
    if (!got || width != image.width() || height != image.height())
        return 0;
    // With a height of 100 and 40 finished rows, rows 40 to 99 are cleared. They may hold
    // leftovers, as an earlier full decode can have failed in this same buffer.
    lastRow = std::clamp(lastRow, 0, image.height());
    for (int y = lastRow; y < image.height(); ++y)
        std::memset(image.scanLine(y), 0, size_t(image.bytesPerLine()));
    return lastRow;
}

// Colours are converted while alpha is still straight, because a profile does not apply to
// premultiplied values. Premultiplying and turning upright follow.
QImage finish(QImage straight, const QByteArray &icc, int orientation)
{
    if (!icc.isEmpty())
        ColorProfile::convertToSRGB(straight, icc);
    return uprightImage(premultiplied(std::move(straight)), orientation);
}

} // namespace

namespace Decoding {

// Demuxes first, for the canvas, flags and metadata, then takes one of two paths: a still picture,
// which may be returned in part, or an animation, which needs the whole file.
Result<Source> decodeWebp(const QByteArray &bytes, const Request &request)
{
    // Only a view: the demuxer and the animation decoder read from `bytes` while they live.
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
    // Bytes that end early: what their headers say, for a still picture to be read in part.
    WebPDemuxState state = WEBP_DEMUX_DONE;
    if (!demux)
        demux.reset(WebPDemuxPartial(&data, &state));
    // `state` starts as done, so a full parse counts as whole. The partial parse overwrites it,
    // and values below PARSED_HEADER mean an error or a header not yet complete, with no canvas
    // size to rely on.
    if (!demux || state < WEBP_DEMUX_PARSED_HEADER)
        return corrupt();
    const bool whole = state == WEBP_DEMUX_DONE;
    const qint64 canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const qint64 canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    const int frameCount = int(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
    const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    // A partial parse can know the canvas and still have found no frame.
    if (!fitsCap(canvasWidth, canvasHeight, request.limits) || frameCount < 1)
        return corrupt();

    const QByteArray icc = (flags & ICCP_FLAG) ? chunk(demux.get(), "ICCP") : QByteArray();
    const int orientation = (flags & EXIF_FLAG) ? ExifFacts::read(chunk(demux.get(), "EXIF")).orientation : 1;
    Properties properties;
    properties.width = int(canvasWidth);
    properties.height = int(canvasHeight);
    properties.depth = 8;
    if (const QString name = ColorProfile::description(icc); !name.isEmpty())
        properties.profileName = name;

    Source source;
    source.imageCount = frameCount;
    source.properties = properties;

    if (!(flags & ANIMATION_FLAG)) {
        QImage image = allocateForDecoding(int(canvasWidth), int(canvasHeight), QImage::Format_RGBA8888);
        if (image.isNull())
            return corrupt();
        // Cut-off data skips the full decode. If that is skipped or fails, the incremental decoder
        // tries the same image: no rows at all is an error, while even one row gives a picture
        // marked incomplete.
        if (!whole || !WebPDecodeRGBAInto(data.bytes, data.size, image.bits(), size_t(image.sizeInBytes()),
                                          int(image.bytesPerLine()))) {
            if (decodeRowsIncrementally(data, image) == 0)
                return corrupt();
            source.incomplete = true;
        }
        source.frames.append(Frame{finish(std::move(image), icc, orientation), std::nullopt});
        return source;
    }
    if (!whole)
        return corrupt();

    source.loopCount = WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return corrupt();
    // Straight RGBA, as finish() expects; a premultiplied mode would have alpha applied twice.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimFree> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder)
        return corrupt();
    const qint64 frameBytes = canvasWidth * canvasHeight * 4;
    qint64 totalBytes = 0;
    for (int i = 0; i < frameCount; ++i) {
        // The first frame is decoded whatever the byte budget. On a 1000 x 1000 canvas a frame
        // takes 4,000,000 bytes, so a budget of 10,000,000 keeps two frames, as a third would make
        // 12,000,000. `imageCount` still tells the full number.
        if (i > 0 && (!request.allFrames || frameCount < 2 || totalBytes + frameBytes > request.limits.maxTotalBytes))
            break;
        uint8_t *pixels = nullptr;
        int timestamp = 0;
        // A failure after the first frame ends the loop and keeps the frames already decoded.
        if (!WebPAnimDecoderHasMoreFrames(decoder.get()) || !WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
            if (i == 0)
                return corrupt();
            break;
        }
        QImage image(int(canvasWidth), int(canvasHeight), QImage::Format_RGBA8888);
        if (image.isNull())
            return corrupt();
        // `pixels` belongs to the decoder and is overwritten by its next frame, hence the copy. It
        // goes row by row because the source rows are packed while QImage decides its own stride.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), pixels + size_t(y) * size_t(canvasWidth) * 4, size_t(canvasWidth) * 4);
        std::optional<double> delay;
        WebPIterator iterator{};
        // The demuxer counts frames from 1. Its duration is in milliseconds, so 40 becomes 0.04 s;
        // the decoder's `timestamp` is a running end time and not a length.
        if (WebPDemuxGetFrame(demux.get(), i + 1, &iterator))
            delay = iterator.duration / 1000.0;
        WebPDemuxReleaseIterator(&iterator);
        source.frames.append(Frame{finish(std::move(image), icc, orientation), delay});
        totalBytes += frameBytes;
    }
    return source;
}

} // namespace Decoding

namespace Decoding {

// The canvas and the frame count as the demuxer finds them in the chunk headers.
std::optional<PictureHeader> probeWebp(const QByteArray &bytes, bool complete)
{
    // WebPDemux accepts complete files only, so a leading part is turned away before parsing.
    if (!complete)
        return std::nullopt;
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
    if (!demux)
        return std::nullopt;
    PictureHeader header;
    header.width = statedDimension(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    header.height = statedDimension(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    header.imageCount = std::max<qint64>(1, WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
    if (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)
        header.orientation = ExifFacts::read(chunk(demux.get(), "EXIF")).orientation;
    return header;
}

} // namespace Decoding
