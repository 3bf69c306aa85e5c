/*
 * Compresses a picture with four bytes a pixel into a JPEG held in memory, one row at a time.
 * Library errors do not return: onError jumps back to the setjmp in encodeJPEG, which cleans up
 * and reports the failure.
 */
#include "platform/codec/EncoderSupport.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>

namespace EncoderSupport {
namespace {

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    // The cast holds only while manager is the first member of JpegFailure, as info->err points at
    // it.
    std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

// libjpeg's own scale, 1 to 100, from our 0 to 1.
int jpegQuality(double quality)
{
    if (!std::isfinite(quality))
        return 92;
    // The floor is 1, so 0.004 rounds to 0 and is raised to 1.
    return std::clamp(int(std::round(quality * 100)), 1, 100);
}

} // namespace

Result<QByteArray> encodeJPEG(const QImage &pixels, double quality)
{
    // JPEG holds no alpha: see-through pixels are written as they lie on black (their
    // premultiplied colour). Exports fill them with their background before this.

    jpeg_compress_struct cinfo {};
    JpegFailure failure {};
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onError;
    failure.manager.output_message = onMessage;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return fail(ErrorCode::fileWriteUnknown, failureMessage(QStringLiteral("JPEG")));
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(pixels.width());
    cinfo.image_height = JDIMENSION(pixels.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    // The defaults depend on in_color_space and reset the quality, so this call belongs between
    // the two.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, jpegQuality(quality), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and size are final only after jpeg_finish_compress; the bytes are copied before
    // the buffer is freed.
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

} // namespace EncoderSupport
