#pragma once

#include "files/QuickCopy.h"
#include "platform/Result.h"
#include "platform/codec/PictureDecoder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A picture file read and decoded on a worker while the program is still starting, so that the
// decode of the file it was started with runs beside the start-up work instead of after it. The
// file's quick copy (a large JPEG's reduced picture) is made beside the full decode. A reader of
// the same bytes takes the result instead of decoding them again; a reader of other bytes (the
// file changed since, or another file) decodes as always. One prefetch at a time.
namespace PicturePrefetch {

struct Prefetched {
    Result<DecodedPicture> decoded;
    // The quick copy made beside the decode (QuickCopy::takeBeside), or none for bytes that
    // are no JPEG.
    std::shared_ptr<QuickCopy::Beside> quickCopy;
};

// Reads and decodes the regular file at `path` on a worker, replacing a prefetch not taken.
// Files too large to hold or of no picture type we decode are left alone.
void start(const QString &path);

// When the running or finished prefetch read exactly `bytes`: waits for it and hands its result
// over (once). Otherwise none, at once when no prefetch runs. The wait ends early when the
// caller's DecodeCancel (DecodeCancelScope) is cancelled: the prefetch's decode is then called
// off, its helper ended, and its failure handed over. Any thread.
std::optional<Prefetched> take(const QByteArray &bytes);

// Lets go of a prefetch nobody took, calling its decode off. Any thread.
void drop();

} // namespace PicturePrefetch
