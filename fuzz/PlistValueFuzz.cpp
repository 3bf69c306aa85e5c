// Hostile bytes into the property-list reader: it must answer with an error or a tree, and a
// tree it accepts must write and read back to the same tree. The trees are compared, not the
// bytes: libplist's writer merges equal data blobs only when their addresses happen to hash
// alike, so the same tree can give different (equally valid) bytes.
#include "platform/PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Equality that also holds for a NaN real read back bit for bit.
bool same(const PlistValue &a, const PlistValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case PlistValue::Type::Real: {
        const double x = *a.toReal();
        const double y = *b.toReal();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case PlistValue::Type::Array: {
        const auto &x = *a.toArray();
        const auto &y = *b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i]))
                return false;
        }
        return true;
    }
    case PlistValue::Type::Dictionary: {
        const auto &x = *a.toDictionary();
        const auto &y = *b.toDictionary();
        if (x.keys() != y.keys())
            return false;
        for (const QString &key : x.keys()) {
            if (!same(*x.find(key), *y.find(key)))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace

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
    if (!again || !same(*again, *value))
        std::abort();
    return 0;
}
