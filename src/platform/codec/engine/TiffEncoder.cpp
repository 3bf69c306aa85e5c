/*
 * Encodes an image as a single-page TIFF held in memory. libtiff does the format work and calls
 * back into a small growable buffer with a position, which the read, write and seek procedures
 * share through the handle. The encoder sets the tags, feeds the rows one at a time, writes the
 * directory and closes the handle; only then is the buffer complete and returned.
 */
#include "platform/codec/EncoderSupport.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// TIFF written into memory through libtiff's client procedures: RGB or RGBA with straight
// (unassociated) alpha, LZW with horizontal differencing.

namespace EncoderSupport {
namespace {

// Stands in for a file on disk. `position` may lie beyond the end after a seek; a later write
// fills the gap and a read there yields nothing.
struct MemoryFile {
    QByteArray bytes;
    qint64 position = 0;
};

// Clamping `available` at 0 keeps a position past the end from giving a negative count.
tsize_t readProc(thandle_t handle, tdata_t data, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const qint64 available = std::max<qint64>(0, file->bytes.size() - file->position);
    const qint64 count = std::min<qint64>(available, size);
    std::memcpy(data, file->bytes.constData() + file->position, size_t(count));
    file->position += count;
    return tsize_t(count);
}

// Overwrites in place and grows the buffer only when the write runs past its end; libtiff goes
// back this way to patch the directory offset in the header. With 100 bytes and position 120,
// writing 10 grows the buffer to 130 and zeroes bytes 100 to 119.
tsize_t writeProc(thandle_t handle, tdata_t data, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const qint64 end = file->position + size;
    if (end > file->bytes.size())
        file->bytes.resize(end, '\0');
    std::memcpy(file->bytes.data() + file->position, data, size_t(size));
    file->position = end;
    return size;
}

// The offset is read as signed, so one that wrapped from -8 counts backwards: from the end of 100
// bytes it lands on 92. A target before the start is refused and the position stays.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return toff_t(-1);
    file->position = target;
    return toff_t(target);
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->bytes.size());
}

int mapProc(thandle_t, tdata_t *, toff_t *) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

int quietHandler(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

// Expects four bytes per pixel in the order R, G, B, A with colours not multiplied by alpha, since
// the rows are copied byte by byte without a format check.
Result<QByteArray> encodeTIFF(const QImage &straight)
{
    const QString name = QStringLiteral("TIFF");
    // Handlers per handle: libtiff's process-wide ones would print and are shared by threads.
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);

    MemoryFile file;
    // Held as a raw pointer, so the code from here to TIFFClose must not return early; failures go
    // through `ok`.
    TIFF *tiff = TIFFClientOpenExt("memory", "w", &file, readProc, writeProc, seekProc, closeProc,
                                   sizeProc, mapProc, unmapProc, options.get());
    if (!tiff)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));

    const bool withAlpha = hasTransparency(straight);
    const int channels = withAlpha ? 4 : 3;
    const uint32_t width = uint32_t(straight.width());
    const uint32_t height = uint32_t(straight.height());
    // The order matters. The predictor tag is known to libtiff only once LZW is chosen, and the
    // default strip size is worked out from the width, bits and samples already set.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width)
              && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height)
              && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8)
              && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels)
              && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
              && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
              && TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
              && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
              && TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
              && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (ok && withAlpha) {
        // Declares the fourth sample as straight alpha; without it readers could not tell what the
        // extra sample means.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }

    // Rows go through a buffer of our own because libtiff's horizontal differencing may change the
    // data it is given, and the image is const.
    std::vector<uchar> row(size_t(width) * size_t(channels));
    for (uint32_t y = 0; ok && y < height; ++y) {
        const uchar *source = straight.constScanLine(int(y));
        if (withAlpha) {
            std::memcpy(row.data(), source, row.size());
        } else {
            // Drops the fourth byte of each pixel: pixel 2 moves from source bytes 8 to 10 to row
            // bytes 6 to 8.
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(row.data() + 3 * x, source + 4 * x, 3);
        }
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    // Written explicitly because this call reports failure, while TIFFClose returns nothing.
    ok = ok && TIFFWriteDirectory(tiff);
    // Runs on success and failure alike, and before file.bytes is read, since closing may still
    // write through writeProc.
    TIFFClose(tiff);
    if (!ok)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    return file.bytes;
}

} // namespace EncoderSupport
