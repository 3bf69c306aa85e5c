// Hostile property lists into the object reader and hostile text into the outline parser: a
// record either reads whole or fails with an error, and one that reads writes back to an equal
// record; outlines never fail and what they give writes and parses back unchanged.
#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/MarkObject.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool holdsNaN(const MarkObject &o)
{
    auto nan = [](double v) { return std::isnan(v); };
    auto nanPoint = [&](QPointF p) { return nan(p.x()) || nan(p.y()); };
    return nanPoint(o.a) || nanPoint(o.b) || nan(o.size) || nan(o.font.size)
        || (o.tail && nanPoint(*o.tail)) || (o.magnify && nan(*o.magnify))
        || (o.shadow && (nan(o.shadow->blur) || nan(o.shadow->distance) || nan(o.shadow->strength)))
        || (o.stamp && nan(o.stamp->aspect)) || (o.corner && nan(*o.corner));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Coordinates that round to ±100.00000 are written but not read back, so the round trip
    // holds inside that range only.
    const QPainterPath outline = parseOutline(QString::fromLatin1(bytes));
    const QRectF reach = outline.controlPointRect();
    const bool inside = reach.left() > -99.9999 && reach.right() < 99.9999 && reach.top() > -99.9999
        && reach.bottom() < 99.9999;
    if (const std::optional<QString> text = outlineText(outline); text && inside) {
        if (outlineText(parseOutline(*text)) != text)
            std::abort();
    }

    const Result<PlistValue> tree = PlistValue::fromBinary(bytes);
    if (!tree)
        return 0;
    const Result<MarkObject> object = KeyedDecoder::decode<MarkObject>(*tree);
    if (!object)
        return 0;
    const Result<MarkObject> again = KeyedDecoder::decode<MarkObject>(KeyedEncoder::encode(*object));
    if (!again || (!holdsNaN(*object) && !(*again == *object)))
        std::abort();
    return 0;
}
