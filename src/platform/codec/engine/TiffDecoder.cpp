// TIFF through libtiff: the first page as RGBA (libtiff's own conversion handles every
// photometric), the orientation applied by us, the other pages counted.
#include "platform/codec/ColorProfile.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/ExifOrientation.h"

#include <tiffio.h>

#include <cstring>

namespace {

using namespace Decoding;

// A read cursor over the caller's bytes, which it does not own: the byte array has to outlive the
// TIFF handle opened on it. `at` may lie past `size` after a seek, and readProc answers that with
// 0 bytes.
struct Input {
    const char *data;
    toff_t size;
    toff_t at = 0;
};

// Hands over at most what is left and returns the shortened count, which libtiff takes as the end
// of the data. With size 100, at 90 and length 20, it copies 10 bytes and leaves at = 100.
tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t length)
{
    auto *input = static_cast<Input *>(handle);
    if (length <= 0 || input->at >= input->size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(length), input->size - input->at);
    std::memcpy(buffer, input->data + input->at, size_t(n));
    input->at += n;
    return tmsize_t(n);
}
tmsize_t writeProc(thandle_t, void *, tmsize_t) { return 0; }
// Moves the cursor without checking it against the size, so a target past the end is accepted and
// shows only as an empty read later. A refused seek leaves the cursor where it was.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *input = static_cast<Input *>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = input->at;
    else if (whence == SEEK_END)
        base = input->size;
    // Compared by subtraction because the unsigned sum could wrap round to a small, valid-looking
    // position: with base 10, an offset of max - 9 is refused, while max - 10 just fits.
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    input->at = base + offset;
    return input->at;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<Input *>(handle)->size; }
// Returning 0 says that no mapping is available, so the contents go through readProc.
int mapProc(thandle_t, void **, toff_t *) { return 0; }
void unmapProc(thandle_t, void *, toff_t) {}

// Returning 1 marks the message as handled, which keeps libtiff from passing it on to its
// process-wide handler.
int quietHandler(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

namespace Decoding {

// Opens the bytes, reads the tags, decodes the pixels, converts the colours and turns the picture
// upright, in that order. A failure to open, to learn the size or to decode ends in corrupt();
// missing resolution, profile or orientation tags do not.
Result<Source> decodeTiff(const QByteArray &bytes, const Request &request)
{
    Input input{bytes.constData(), toff_t(bytes.size())};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return corrupt();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    // Caps one libtiff allocation at 8 bytes per permitted pixel and never above 4 GiB: a limit of
    // 100 million pixels gives 800 million bytes, while 1 billion pixels would give 8 billion and
    // is cut to 4,294,967,296.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(std::min<qint64>(request.limits.maxPixels * 8, qint64(1) << 32)));
    // The handle keeps a pointer to `input`. Locals are destroyed in reverse order, so TIFFClose
    // runs while `input` still exists; keep `input` declared first.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "rm", &input, readProc, writeProc, seekProc,
                                                             closeProc, sizeProc, mapProc, unmapProc, options.get()));
    if (!tiff)
        return corrupt();

    uint32_t width = 0, height = 0;
    // Both sizes are required, and the cap is tested before they are narrowed to int or used for
    // an allocation.
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)
        || !fitsCap(width, height, request.limits))
        return corrupt();

    Properties properties;
    properties.width = int(width);
    properties.height = int(height);
    uint16_t bits = 0;
    if (TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits))
        properties.depth = bits;
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    // Only the horizontal resolution is used. 100 pixels per centimetre become 100 * 2.54 = 254
    // dpi; a file that declares no absolute unit leaves dpiWidth unset, since its numbers give
    // only an aspect ratio.
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &resolution) && std::isfinite(resolution) && resolution > 0) {
        if (unit == RESUNIT_INCH)
            properties.dpiWidth = resolution;
        else if (unit == RESUNIT_CENTIMETER)
            properties.dpiWidth = resolution * 2.54;
    }
    QByteArray icc;
    uint32_t iccLength = 0;
    void *iccData = nullptr;
    // The profile memory belongs to the TIFF handle, so it is copied into a QByteArray of our own.
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength > 0)
        icc = QByteArray(static_cast<const char *>(iccData), qsizetype(iccLength));
    if (const QString name = ColorProfile::description(icc); !name.isEmpty())
        properties.profileName = name;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    uint16_t photometric = PHOTOMETRIC_RGB;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return corrupt();
    TIFFRGBAImage reader{};
    // The 1 asks libtiff to stop at the first read error, so a damaged strip fails the decode
    // instead of leaving a hole in the picture.
    if (!TIFFRGBAImageBegin(&reader, tiff.get(), 1, message))
        return corrupt();
    // Read the rows as stored; the orientation is applied afterwards, all eight the same way.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    reader.orientation = ORIENTATION_TOPLEFT;
    // Premultiplied, because libtiff's RGBA conversion delivers colours already multiplied by
    // alpha.
    QImage image = allocateForDecoding(int(width), int(height), QImage::Format_RGBA8888_Premultiplied);
    // libtiff fills one unbroken run of width * height words. Padding at the end of the rows would
    // shift every row after the first, so an image with another stride is refused.
    bool ok = !image.isNull() && image.bytesPerLine() == qsizetype(width) * 4;
    if (ok)
        ok = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t *>(image.bits()), width, height) != 0;
    // Has to run whether or not the read worked, which is why failures above are gathered in `ok`
    // and not returned at once.
    TIFFRGBAImageEnd(&reader);
    if (!ok)
        return corrupt();
    // libtiff's packed ABGR words are R, G, B, A bytes in memory on little-endian machines.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TIFF pixels are taken as RGBA bytes");

    // For other photometrics libtiff has already turned the samples into RGB, so a profile written
    // for the stored samples, such as CMYK, no longer describes these pixels.
    if (!icc.isEmpty() && photometric == PHOTOMETRIC_RGB) {
        // The profile applies to the true colours, not to ones scaled by alpha, hence the detour
        // through straight alpha.
        image.convertTo(QImage::Format_RGBA8888);
        ColorProfile::convertToSRGB(image, icc);
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    }

    Source source;
    source.imageCount = std::max<int>(1, int(TIFFNumberOfDirectories(tiff.get())));
    source.properties = properties;
    // `properties` keeps the width and height as stored; they were taken before the orientation is
    // applied here.
    source.frames.append(Frame{uprightImage(image, orientation), std::nullopt});
    if (source.frames.first().image.isNull())
        return corrupt();
    return source;
}

} // namespace Decoding

namespace Decoding {

// The first directory's size and the number of directories; libtiff reads directories only
// until a strip is asked for.
std::optional<PictureHeader> probeTiff(const QByteArray &bytes, bool complete)
{
    // A TIFF directory may stand anywhere in the file, even at its end, so a leading part of the
    // bytes is not enough to go by.
    if (!complete)
        return std::nullopt;
    Input input{bytes.constData(), toff_t(bytes.size())};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "rm", &input, readProc, writeProc, seekProc,
                                                             closeProc, sizeProc, mapProc, unmapProc, options.get()));
    if (!tiff)
        return std::nullopt;
    PictureHeader header;
    uint32_t width = 0, height = 0;
    // A missing size is not a failure here, unlike in decodeTiff: the header just keeps its
    // default for it.
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width))
        header.width = statedDimension(width);
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        header.height = statedDimension(height);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // Only 1 to 8 are defined orientations; other values leave the header's default in place.
    if (TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
        header.orientation = orientation;
    header.imageCount = std::max<qint64>(1, TIFFNumberOfDirectories(tiff.get()));
    return header;
}

} // namespace Decoding
