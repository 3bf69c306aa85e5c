// Hostile bytes into the property-list reader: it must answer with an error or a tree, and a
// tree it accepts must write and read back to the same tree.
#include "platform/PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto value = PlistValue::fromBinary(bytes);
    if (!value)
        return 0;
    auto written = value->toBinary();
    if (!written)
        return 0;  // texts holding NUL read fine but libplist cannot write them
    auto again = PlistValue::fromBinary(*written);
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
