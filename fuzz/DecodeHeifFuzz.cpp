// libFuzzer target: the Heif decoder on arbitrary bytes.
#include "DecodeFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto source = Decoding::decodeHeif(fuzzBytes(data, size), fuzzRequest());
    if (source && source->frames.isEmpty())
        __builtin_trap();  // a success always carries a frame
    return 0;
}
