#include "platform/PlistValue.h"

#include <plist/plist.h>


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 referenceEpochMSecs = 978307200000LL;

// Owns one plist_t root for the length of a scope.
struct PlistNode {
    plist_t node = nullptr;
    PlistNode() = default;
    explicit PlistNode(plist_t n) : node(n) {}
    PlistNode(const PlistNode &) = delete;
    PlistNode &operator=(const PlistNode &) = delete;
    ~PlistNode()
    {
        if (node)
            plist_free(node);
    }
    plist_t release()
    {
        plist_t n = node;
        node = nullptr;
        return n;
    }
};

Error unsupportedValue(const QString &what)
{
    return Error::make(ErrorCode::unsupported,
                       QStringLiteral("The value cannot be stored in a property list: %1.").arg(what));
}

Error corrupt(const QString &what)
{
    return Error::make(ErrorCode::dataCorrupted,
                       QStringLiteral("The data is not a readable property list: %1.").arg(what));
}

void putBigEndian(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// libplist 2.2 makes dates only from whole int32 seconds plus microseconds, which loses the
// range beyond 1933..2069. A one-object binary list holding the exact double gives a date node
// with any value; it comes back as a free root that can be attached anywhere.
plist_t newDateNode(double secondsSinceReference)
{
    QByteArray bytes("bplist00");
    bytes.append(char(0x33));
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof secondsSinceReference);
    std::memcpy(&bits, &secondsSinceReference, sizeof bits);
    putBigEndian(bytes, bits, 8);
    const int offsetTable = int(bytes.size());
    bytes.append(char(8));               // offset of object 0
    bytes.append(QByteArray(6, '\0'));   // trailer: unused
    bytes.append(char(1));               // offset size
    bytes.append(char(1));               // reference size
    putBigEndian(bytes, 1, 8);           // object count
    putBigEndian(bytes, 0, 8);           // root object
    putBigEndian(bytes, quint64(offsetTable), 8);
    plist_t node = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    return node;
}

// The binary form of one node on its own: libplist writes the root object first, right after
// the 8-byte header, so byte 8 is its marker. It is the only way libplist 2.2 shows whether an
// integer was stored in 16 bytes (unsigned) and what a date's exact double is.
QByteArray singleNodeBinary(plist_t node)
{
    PlistNode copy(plist_copy(node));
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.node, &bin, &length);
    QByteArray out(bin, bin ? qsizetype(length) : 0);
    if (bin)
        plist_to_bin_free(bin);
    return out;
}

quint64 readBigEndian(const QByteArray &bytes, qsizetype at, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}


// libplist 2.2 parses recursively with no depth limit (a few hundred kilobytes of nested arrays
// overflow the stack) and expands every reference into its own node (a small file of shared
// references can grow exponentially). This walk over the object table, made before libplist
// sees the bytes, bounds both and checks every offset it reads.
struct Structure {
    const QByteArray &bytes;
    quint64 offsetTable = 0;  // where objects end
    quint64 objectCount = 0;
    int offsetSize = 0;
    int refSize = 0;

    // Reads a big-endian number of `count` bytes that must lie before `end`.
    bool read(quint64 at, int count, quint64 &value, quint64 end) const
    {
        if (at > end || quint64(count) > end - at)
            return false;
        value = readBigEndian(bytes, qsizetype(at), count);
        return true;
    }
    bool read(quint64 at, int count, quint64 &value) const { return read(at, count, value, offsetTable); }
};

struct ObjectInfo {
    enum State : quint8 { unseen, open, done } state = unseen;
    quint16 depth = 0;      // levels below and including this object
    quint64 nodes = 0;      // nodes once every reference is expanded
    quint64 payload = 0;    // bytes of texts and data once expanded
};

constexpr quint64 maxExpandedNodes = quint64(1) << 22;
constexpr quint64 maxExpandedPayload = quint64(1) << 30;

std::optional<Error> checkStructure(const QByteArray &bytes)
{
    const quint64 size = quint64(bytes.size());
    if (size < 8 + 32)
        return corrupt(QStringLiteral("too short"));
    const qsizetype trailer = bytes.size() - 32;
    Structure s{bytes};
    s.offsetSize = quint8(bytes[trailer + 6]);
    s.refSize = quint8(bytes[trailer + 7]);
    s.objectCount = readBigEndian(bytes, trailer + 8, 8);
    const quint64 root = readBigEndian(bytes, trailer + 16, 8);
    s.offsetTable = readBigEndian(bytes, trailer + 24, 8);
    if (s.offsetSize < 1 || s.offsetSize > 8 || s.refSize < 1 || s.refSize > 8)
        return corrupt(QStringLiteral("bad trailer"));
    if (s.objectCount == 0 || root >= s.objectCount || s.offsetTable < 8 || s.offsetTable > quint64(trailer))
        return corrupt(QStringLiteral("bad trailer"));
    if (s.objectCount > (quint64(trailer) - s.offsetTable) / quint64(s.offsetSize))
        return corrupt(QStringLiteral("offset table out of bounds"));

    // Keyed by object index: only reachable objects are measured, and there are at most
    // maxExpandedNodes of them however large the table claims to be.
    std::unordered_map<quint64, ObjectInfo> info;
    const quint64 trailerAt = quint64(trailer);

    // Offset of an object and the references it holds.
    // Where an object's content starts, its kind (the high nibble of its marker) and its
    // count (elements, bytes or UTF-16 units), with every length checked against the bounds.
    struct Located {
        quint8 kind = 0;
        quint64 count = 0;
        quint64 content = 0;
    };
    auto locate = [&](quint64 index, Located &object) -> bool {
        quint64 offset = 0;
        if (!s.read(s.offsetTable + index * quint64(s.offsetSize), s.offsetSize, offset, trailerAt)
            || offset < 8 || offset >= s.offsetTable)
            return false;
        const quint8 marker = quint8(bytes[qsizetype(offset)]);
        object.kind = marker & 0xf0;
        object.count = marker & 0x0f;
        object.content = offset + 1;
        const bool sized = object.kind == 0x40 || object.kind == 0x50 || object.kind == 0x60
                           || object.kind == 0xa0 || object.kind == 0xc0 || object.kind == 0xd0;
        if (!sized || object.count != 0x0f)
            return true;
        quint64 lengthMarker = 0;
        if (!s.read(object.content, 1, lengthMarker) || (lengthMarker & 0xf0) != 0x10
            || (lengthMarker & 0x0f) > 3)
            return false;
        const int lengthBytes = 1 << (lengthMarker & 0x0f);
        if (!s.read(object.content + 1, lengthBytes, object.count))
            return false;
        object.content += 1 + quint64(lengthBytes);
        return true;
    };

    // libplist asserts (and so aborts) on a dictionary key holding a NUL character. Each key
    // object is looked at once, however many dictionaries share it.
    auto checkKey = [&](quint64 index) -> bool {
        Located key;
        if (!locate(index, key))
            return false;
        const quint64 available = s.offsetTable - key.content;
        if (key.kind == 0x50) {
            if (key.count > available)
                return false;
            return !QByteArrayView(bytes).sliced(qsizetype(key.content), qsizetype(key.count)).contains('\0');
        }
        if (key.kind == 0x60) {
            if (key.count > available / 2)
                return false;
            for (quint64 i = 0; i < key.count; ++i) {
                if (readBigEndian(bytes, qsizetype(key.content + 2 * i), 2) == 0)
                    return false;
            }
            return true;
        }
        return false;
    };

    std::unordered_map<quint64, bool> keyVerdicts;
    auto plainKey = [&](quint64 index) -> bool {
        auto known = keyVerdicts.find(index);
        if (known != keyVerdicts.end())
            return known->second;
        return keyVerdicts[index] = checkKey(index);
    };

    auto children = [&](quint64 index, std::vector<quint64> &refs, quint64 &payload) -> bool {
        refs.clear();
        payload = 0;
        Located object;
        if (!locate(index, object))
            return false;
        const quint64 available = s.offsetTable - object.content;
        switch (object.kind) {
        case 0x10:
            if (object.count == 4) {
                // 16-byte integers: libplist keeps only the low half.
                quint64 high = 0;
                quint64 low = 0;
                if (!s.read(object.content, 8, high) || !s.read(object.content + 8, 8, low))
                    return false;
                return high == 0 && low <= quint64(std::numeric_limits<std::int64_t>::max());
            }
            return true;
        case 0x40:
        case 0x50:
            if (object.count > available)
                return false;
            payload = object.count;
            return true;
        case 0x60:
            if (object.count > available / 2)
                return false;
            payload = object.count * 2;
            return true;
        case 0xa0:
        case 0xc0:
        case 0xd0: {
            const quint64 count = object.count;
            const bool dict = object.kind == 0xd0;
            const quint64 refCount = dict ? count * 2 : count;
            if ((dict && count > available) || refCount > available / quint64(s.refSize))
                return false;
            refs.reserve(refCount);
            for (quint64 i = 0; i < refCount; ++i) {
                quint64 ref = 0;
                if (!s.read(object.content + i * quint64(s.refSize), s.refSize, ref) || ref >= s.objectCount)
                    return false;
                if (dict && i < count && !plainKey(ref))
                    return false;
                refs.push_back(ref);
            }
            return true;
        }
        default:
            return true;
        }
    };

    // Depth-first, without recursion; each object is measured once.
    struct Frame {
        quint64 index;
        std::vector<quint64> refs;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](quint64 index) -> std::optional<Error> {
        if (stack.size() > std::size_t(PlistValue::maxDepth))
            return corrupt(QStringLiteral("nested too deeply"));
        Frame frame{index, {}};
        quint64 payload = 0;
        if (!children(index, frame.refs, payload))
            return corrupt(QStringLiteral("an object out of bounds"));
        info[index].state = ObjectInfo::open;
        info[index].nodes = 1;
        info[index].payload = payload;
        info[index].depth = 1;
        stack.push_back(std::move(frame));
        return std::nullopt;
    };
    if (auto error = enter(root))
        return error;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.refs.size()) {
            const quint64 child = top.refs[top.next++];
            if (info[child].state == ObjectInfo::open)
                return corrupt(QStringLiteral("an object contains itself"));
            if (info[child].state == ObjectInfo::unseen) {
                if (auto error = enter(child))
                    return error;
                continue;
            }
            ObjectInfo &self = info[top.index];
            const ObjectInfo &sub = info[child];
            self.nodes = std::min(maxExpandedNodes + 1, self.nodes + sub.nodes);
            self.payload = std::min(maxExpandedPayload + 1, self.payload + sub.payload);
            self.depth = std::max<quint16>(self.depth, quint16(sub.depth + 1));
            if (self.nodes > maxExpandedNodes || self.payload > maxExpandedPayload)
                return corrupt(QStringLiteral("it expands beyond any sensible size"));
            continue;
        }
        const quint64 finished = top.index;
        info[finished].state = ObjectInfo::done;
        stack.pop_back();
        if (!stack.empty()) {
            // Fold the finished child into its parent the way a seen child is folded above.
            Frame &parent = stack.back();
            --parent.next;
        }
    }
    return std::nullopt;
}

Result<plist_t> toNode(const PlistValue &value);

Result<plist_t> toNode(const PlistValue &value)
{
    switch (value.type()) {
    case PlistValue::Type::Boolean:
        return plist_new_bool(*value.toBoolean() ? 1 : 0);
    case PlistValue::Type::Integer:
        // No signed constructor in libplist 2.2: the two's complement in an 8-byte integer is
        // exactly how the format stores a negative number.
        return plist_new_uint(static_cast<std::uint64_t>(*value.toInteger()));
    case PlistValue::Type::Real:
        return plist_new_real(*value.toReal());
    case PlistValue::Type::String: {
        const QByteArray utf8 = value.toString()->toUtf8();
        if (utf8.contains('\0'))
            return std::unexpected(unsupportedValue(QStringLiteral("a text contains a NUL character")));
        return plist_new_string(utf8.constData());
    }
    case PlistValue::Type::Data: {
        const QByteArray data = *value.toData();
        return plist_new_data(data.constData(), std::uint64_t(data.size()));
    }
    case PlistValue::Type::Date: {
        const QDateTime date = *value.toDate();
        if (!date.isValid())
            return std::unexpected(unsupportedValue(QStringLiteral("a date is invalid")));
        const double seconds = double(date.toMSecsSinceEpoch() - referenceEpochMSecs) / 1000.0;
        plist_t node = newDateNode(seconds);
        if (!node)
            return std::unexpected(unsupportedValue(QStringLiteral("a date is out of range")));
        return node;
    }
    case PlistValue::Type::Array: {
        PlistNode array(plist_new_array());
        for (const PlistValue &item : *value.toArray()) {
            auto child = toNode(item);
            if (!child)
                return std::unexpected(child.error());
            plist_array_append_item(array.node, *child);
        }
        return array.release();
    }
    case PlistValue::Type::Dictionary: {
        // libplist keeps a dictionary's items in the order they were set and writes them so.
        PlistNode dict(plist_new_dict());
        const PlistDictionary &source = *value.toDictionary();
        for (const QString &key : source.keys()) {
            const QByteArray utf8 = key.toUtf8();
            if (utf8.contains('\0'))
                return std::unexpected(unsupportedValue(QStringLiteral("a key contains a NUL character")));
            auto child = toNode(*source.find(key));
            if (!child)
                return std::unexpected(child.error());
            plist_dict_set_item(dict.node, utf8.constData(), *child);
        }
        return dict.release();
    }
    }
    return std::unexpected(unsupportedValue(QStringLiteral("unknown type")));
}

// Converts a parsed tree, emptying its arrays as it goes.
Result<PlistValue> fromNode(plist_t node, int depth)
{
    if (!node)
        return std::unexpected(corrupt(QStringLiteral("a missing value")));
    if (depth > PlistValue::maxDepth)
        return std::unexpected(corrupt(QStringLiteral("nested too deeply")));
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        if (raw > quint64(std::numeric_limits<std::int64_t>::max())) {
            // Either a negative number (8 bytes) or an unsigned one above INT64_MAX (16 bytes),
            // which has no place in a signed 64-bit integer.
            const QByteArray bin = singleNodeBinary(node);
            if (bin.size() < 9 || quint8(bin[8]) != 0x13)
                return std::unexpected(corrupt(QStringLiteral("an integer beyond the 64-bit range")));
        }
        return PlistValue(static_cast<std::int64_t>(raw));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PlistValue(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text)
            return std::unexpected(corrupt(QStringLiteral("an unreadable text")));
        if (length > quint64(std::numeric_limits<qsizetype>::max()))
            return std::unexpected(corrupt(QStringLiteral("a text too long")));
        return PlistValue(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *data = plist_get_data_ptr(node, &length);
        if (length > 0 && !data)
            return std::unexpected(corrupt(QStringLiteral("unreadable data")));
        if (length > quint64(std::numeric_limits<qsizetype>::max()))
            return std::unexpected(corrupt(QStringLiteral("data too long")));
        return PlistValue(QByteArray(data, qsizetype(length)));
    }
    case PLIST_DATE: {
        // plist_get_date_val truncates to int32 seconds and drops the sign of the fraction;
        // the node's own binary form has the exact double.
        const QByteArray bin = singleNodeBinary(node);
        if (bin.size() < 17 || quint8(bin[8]) != 0x33)
            return std::unexpected(corrupt(QStringLiteral("an unreadable date")));
        const quint64 bits = readBigEndian(bin, 9, 8);
        double seconds = 0;
        std::memcpy(&seconds, &bits, sizeof seconds);
        // QDateTime holds milliseconds in 64 bits; keep well inside that.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
            return std::unexpected(corrupt(QStringLiteral("a date out of range")));
        const qint64 msecs = qint64(std::llround(seconds * 1000.0)) + referenceEpochMSecs;
        return PlistValue(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
    }
    case PLIST_ARRAY: {
        // A parsed array has no index, so plist_array_get_item(i) walks the list from the
        // start (quadratic, minutes for 100 000 items); taking the first item and dropping it
        // is constant time. The tree is ours and freed afterwards anyway.
        PlistValue::Array items;
        items.reserve(plist_array_get_size(node));
        while (plist_array_get_size(node) > 0) {
            auto item = fromNode(plist_array_get_item(node, 0), depth + 1);
            if (!item)
                return item;
            items.append(std::move(*item));
            plist_array_remove_item(node, 0);
        }
        return PlistValue(items);
    }
    case PLIST_DICT: {
        PlistDictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return std::unexpected(corrupt(QStringLiteral("an unreadable dictionary")));
        Result<PlistValue> failure = PlistValue();
        for (;;) {
            char *key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iter, &key, &child);
            if (!child) {
                std::free(key);
                break;
            }
            auto item = fromNode(child, depth + 1);
            const QString name = key ? QString::fromUtf8(key) : QString();
            std::free(key);
            if (!item) {
                failure = std::move(item);
                break;
            }
            dict.insert(name, std::move(*item));
        }
        std::free(iter);
        if (!failure)
            return failure;
        return PlistValue(dict);
    }
    default:
        return std::unexpected(corrupt(QStringLiteral("a value of a type this program does not use")));
    }
}

} // namespace

// --- PlistDictionary ---

std::shared_ptr<PlistValue> &PlistDictionary::detached(const QString &key)
{
    std::shared_ptr<PlistValue> &slot = m_values[key];
    if (slot && slot.use_count() > 1)
        slot = std::make_shared<PlistValue>(*slot);
    return slot;
}

void PlistDictionary::insert(const QString &key, PlistValue value)
{
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_keys.append(key);
        m_values.insert(key, std::make_shared<PlistValue>(std::move(value)));
        return;
    }
    // Never write into a value another copy still shares.
    it.value() = std::make_shared<PlistValue>(std::move(value));
}

bool PlistDictionary::remove(const QString &key)
{
    if (!m_values.remove(key))
        return false;
    m_keys.removeOne(key);
    return true;
}

bool PlistDictionary::contains(const QString &key) const
{
    return m_values.contains(key);
}

const PlistValue *PlistDictionary::find(const QString &key) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? nullptr : it.value().get();
}

PlistValue *PlistDictionary::find(const QString &key)
{
    if (!m_values.contains(key))
        return nullptr;
    return detached(key).get();
}

bool PlistDictionary::operator==(const PlistDictionary &other) const
{
    if (m_keys.size() != other.m_keys.size())
        return false;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        const PlistValue *theirs = other.find(it.key());
        if (!theirs || !(*it.value() == *theirs))
            return false;
    }
    return true;
}

// --- PlistValue ---

PlistValue::PlistValue() : m_value(PlistDictionary()) {}
PlistValue::PlistValue(bool value) : m_value(value) {}
PlistValue::PlistValue(int value) : m_value(std::int64_t(value)) {}
PlistValue::PlistValue(long value) : m_value(std::int64_t(value)) {}
PlistValue::PlistValue(long long value) : m_value(std::int64_t(value)) {}
PlistValue::PlistValue(double value) : m_value(value) {}
PlistValue::PlistValue(const QString &value) : m_value(value) {}
PlistValue::PlistValue(const QByteArray &value) : m_value(value) {}
PlistValue::PlistValue(const QDateTime &value) : m_value(value) {}
PlistValue::PlistValue(const Array &value) : m_value(value) {}
PlistValue::PlistValue(const PlistDictionary &value) : m_value(value) {}

PlistValue::Type PlistValue::type() const
{
    return static_cast<Type>(m_value.index());
}

std::optional<bool> PlistValue::toBoolean() const
{
    if (auto v = std::get_if<bool>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<std::int64_t> PlistValue::toInteger() const
{
    if (auto v = std::get_if<std::int64_t>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<double> PlistValue::toReal() const
{
    if (auto v = std::get_if<double>(&m_value))
        return *v;
    if (auto v = std::get_if<std::int64_t>(&m_value))
        return double(*v);
    return std::nullopt;
}

std::optional<QString> PlistValue::toString() const
{
    if (auto v = std::get_if<QString>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QByteArray> PlistValue::toData() const
{
    if (auto v = std::get_if<QByteArray>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QDateTime> PlistValue::toDate() const
{
    if (auto v = std::get_if<QDateTime>(&m_value))
        return *v;
    return std::nullopt;
}

const PlistValue::Array *PlistValue::toArray() const
{
    return std::get_if<Array>(&m_value);
}

PlistValue::Array *PlistValue::toArray()
{
    return std::get_if<Array>(&m_value);
}

const PlistDictionary *PlistValue::toDictionary() const
{
    return std::get_if<PlistDictionary>(&m_value);
}

PlistDictionary *PlistValue::toDictionary()
{
    return std::get_if<PlistDictionary>(&m_value);
}

bool PlistValue::operator==(const PlistValue &other) const
{
    return m_value == other.m_value;
}

Result<QByteArray> PlistValue::toBinary() const
{
    auto root = toNode(*this);
    if (!root)
        return std::unexpected(root.error());
    PlistNode owner(*root);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(owner.node, &bin, &length);
    if (!bin || length < 8)
        return std::unexpected(Error::make(ErrorCode::fileWriteUnknown,
                                           QStringLiteral("The property list could not be written.")));
    QByteArray out(bin, qsizetype(length));
    plist_to_bin_free(bin);
    return out;
}

Result<PlistValue> PlistValue::fromBinary(const QByteArray &bytes)
{
    // plist_from_bin reports nothing: it leaves the root null on failure, so the header and
    // the size are checked here and the result is checked after.
    if (bytes.size() < 8 || !bytes.startsWith("bplist00"))
        return std::unexpected(corrupt(QStringLiteral("no binary property-list header")));
    if (quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return std::unexpected(corrupt(QStringLiteral("too large")));
    if (auto error = checkStructure(bytes))
        return std::unexpected(*error);
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistNode root(raw);
    if (!root.node)
        return std::unexpected(corrupt(QStringLiteral("libplist could not read it")));
    return fromNode(root.node, 0);
}
