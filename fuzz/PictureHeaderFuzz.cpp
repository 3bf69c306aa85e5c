// libFuzzer target: the header probe on arbitrary bytes, whole and cut short.
#include "DecodeFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    for (const auto &header : {probePictureHeader(bytes, true), probePictureHeader(bytes.left(bytes.size() / 2), false)})
        if (header && ((header->width && *header->width <= 0) || (header->height && *header->height <= 0)))
            __builtin_trap();  // a stated size is never 0 or negative
    return 0;
}
