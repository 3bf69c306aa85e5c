// libFuzzer target: the whole of decodePicture (sniffing, every decoder, metadata, facts).
#include "DecodeFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DecodeOptions options;
    options.maxPixels = qint64(1) << 22;
    options.maxTotalBytes = qint64(256) << 20;
    const auto decoded = decodePicture(fuzzBytes(data, size), options);
    if (decoded && decoded->frames.isEmpty())
        __builtin_trap();
    return 0;
}
