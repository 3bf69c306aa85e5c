// Hostile bytes into the layer package reader: it either fails with an error or gives a picture
// that writes back and reads again to the same shape.
#include "files/KVPFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Packages whose declared pixels pass this are legal but would only exercise the allocator.
constexpr qint64 maxFuzzedBytes = qint64(64) << 20;

bool tooLargeToFuzz(const QByteArray &bytes)
{
    const Result<PlistValue> root = PlistValue::fromBinary(bytes);
    if (!root || !root->toDictionary())
        return false;
    const Result<KVPFile> file = KVPFile::decode(*root->toDictionary());
    if (!file || file->width < 1 || file->height < 1 || file->width > KVPFile::maxSide || file->height > KVPFile::maxSide)
        return false;
    qint64 layers = file->layers.size();
    if (file->frames)
        for (const KVPFile::FrameEntry &frame : *file->frames)
            layers += frame.layers.size();
    return file->width * file->height * 4 * std::max<qint64>(1, layers) > maxFuzzedBytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (tooLargeToFuzz(bytes))
        return 0;
    const Result<KVPFile::Contents> read = KVPFile::read(bytes);
    if (!read)
        return 0;
    const CanvasSnapshot &snapshot = read->snapshot;
    if (snapshot.frames.isEmpty())
        std::abort();
    for (const Frame &frame : snapshot.frames) {
        if (frame.layers.isEmpty() || frame.activeIndex < 0 || frame.activeIndex >= frame.layers.size())
            std::abort();
        for (const LayerSnapshot &layer : frame.layers)
            if (layer.pixels.width() != snapshot.width || layer.pixels.height() != snapshot.height)
                std::abort();
    }
    CanvasSnapshot writable = snapshot;
    writable.activeFrame = std::clamp(writable.activeFrame, 0, int(writable.frames.size()) - 1);
    const Result<QByteArray> written = KVPFile::write(writable, read->metadata);
    if (!written)
        return 0;  // e.g. a name holding a NUL, which the property-list writer refuses
    const Result<KVPFile::Contents> again = KVPFile::read(*written);
    if (!again || again->snapshot.frames.size() != snapshot.frames.size() || again->snapshot.width != snapshot.width)
        std::abort();
    return 0;
}
