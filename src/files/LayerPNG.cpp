/*
 * Compresses one layer's pixels into PNG bytes in memory with libpng. encodeLayerPNG converts the
 * image to straight RGBA, sets up the libpng structures and calls writeRows; libpng then hands its
 * output to writeBytes, which appends it to the Sink. An error while writing goes to onError,
 * which jumps back into writeRows, so the caller gets a plain false and frees the structures
 * itself.
 */
#include "files/LayerPNG.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace {

struct Sink {
    QByteArray bytes;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<Sink *>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char *>(data),
                                                            qsizetype(length));
}

// The bytes are already in memory. A null callback would make libpng use its default, which treats
// the io pointer as a FILE.
void flushBytes(png_structp) {}

// libpng requires that an error handler does not return. The jump lands at the setjmp in
// writeRows, which must therefore still be running.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

Error failure()
{
    return Error::make(ErrorCode::fileWriteUnknown,
                       QStringLiteral("A layer of the picture could not be written."));
}

// Everything that setjmp may return into lives here, outside the function holding the jump
// buffer, so no local is left indeterminate after a longjmp.
bool writeRows(png_structp png, png_infop info, const QImage &straight)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(straight.width()), png_uint_32(straight.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    // One cheap filter instead of trying all five on every row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < straight.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(straight.constScanLine(y)));
    png_write_end(png, info);
    return true;
}

} // namespace

Result<QByteArray> encodeLayerPNG(const QImage &pixels)
{
    if (pixels.isNull())
        return fail(failure());
    const QImage straight = pixels.convertToFormat(QImage::Format_RGBA8888);
    if (straight.isNull())
        return fail(failure());
    Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return fail(failure());
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return fail(failure());
    }
    png_set_write_fn(png, &sink, writeBytes, flushBytes);
    const bool written = writeRows(png, info, straight);
    // Reached on success and failure alike, since the jump ends inside writeRows.
    png_destroy_write_struct(&png, &info);
    if (!written)
        return fail(failure());
    return std::move(sink.bytes);
}
