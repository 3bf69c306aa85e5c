// libFuzzer target: the BMP and icon paths (Qt's readers behind our size checks); the first
// byte picks the format.
#include "DecodeFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *format = (data[0] & 1) ? "ico" : "bmp";
    const auto source = Decoding::decodeWithQt(fuzzBytes(data + 1, size - 1), format, fuzzRequest());
    if (source && source->frames.isEmpty())
        __builtin_trap();
    return 0;
}
