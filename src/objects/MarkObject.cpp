/*
 * Compares MarkObject records and converts them to and from keyed containers. The three member
 * functions each go through the whole list of fields, so a new field has to be added to all of
 * them. encode() and decode() must agree on key names, value types and on which keys may be
 * absent. Equality also decides whether a cached shadow still fits its object, so it reaches
 * beyond plain comparison into drawing.
 */
#include "objects/MarkObject.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/TextEquivalence.h"

namespace {

// Exact coordinates: QPointF's own == is fuzzy, and a NaN must equal nothing.
bool samePoint(QPointF p, QPointF q)
{
    return p.x() == q.x() && p.y() == q.y();
}

// Two absent points are equal, and an absent one differs from any present one, (0, 0) included.
// The == of std::optional would fall back on QPointF's fuzzy comparison.
bool samePoint(const std::optional<QPointF> &p, const std::optional<QPointF> &q)
{
    if (p.has_value() != q.has_value())
        return false;
    return !p || samePoint(*p, *q);
}

} // namespace

bool MarkObject::operator==(const MarkObject &other) const
{
    // A field left out here would let shadowImage() take a shadow rendered before that field
    // changed. Texts go through canonicallyEqual(), so an "é" stored as one character matches an
    // "e" followed by a combining accent.
    return id == other.id && tool == other.tool && samePoint(a, other.a) && samePoint(b, other.b)
        && canonicallyEqual(left, other.left) && canonicallyEqual(right, other.right)
        && size == other.size && style == other.style && dashed == other.dashed
        && antialias == other.antialias && canonicallyEqual(text, other.text)
        && font == other.font && number == other.number && samePoint(tail, other.tail)
        && magnify == other.magnify && picture == other.picture && back == other.back
        && shadow == other.shadow && stamp == other.stamp && canonicallyEqual(ink, other.ink)
        && bubbleStyle == other.bubbleStyle && corner == other.corner;
}

void MarkObject::encode(KeyedEncoder &encoder) const
{
    // From here to the number the keys are written whatever they hold, since decode() fails when
    // one of them is absent.
    encoder.putUuid(QStringLiteral("id"), id);
    encoder.putEnum(QStringLiteral("tool"), tool);
    encoder.putPoint(QStringLiteral("a"), a);
    encoder.putPoint(QStringLiteral("b"), b);
    encoder.putString(QStringLiteral("left"), left);
    encoder.putString(QStringLiteral("right"), right);
    encoder.putReal(QStringLiteral("size"), size);
    encoder.putEnum(QStringLiteral("style"), style);
    encoder.putBool(QStringLiteral("dashed"), dashed);
    encoder.putBool(QStringLiteral("antialias"), antialias);
    encoder.putString(QStringLiteral("text"), text);
    encoder.putNested(QStringLiteral("font"), font);
    encoder.putInteger(QStringLiteral("number"), number);
    // The tests from here on ask whether a field is present, not what it holds: a corner of 0 is
    // written and reads back as 0, while an absent corner writes no key and stays absent.
    if (tail)
        encoder.putPoint(QStringLiteral("tail"), *tail);
    if (magnify)
        encoder.putReal(QStringLiteral("magnify"), *magnify);
    if (picture)
        encoder.putData(QStringLiteral("picture"), *picture);
    if (back)
        encoder.putNested(QStringLiteral("back"), *back);
    if (shadow)
        encoder.putNested(QStringLiteral("shadow"), *shadow);
    if (stamp)
        encoder.putNested(QStringLiteral("stamp"), *stamp);
    if (ink)
        encoder.putString(QStringLiteral("ink"), *ink);
    if (bubbleStyle)
        encoder.putEnum(QStringLiteral("bubbleStyle"), *bubbleStyle);
    if (corner)
        encoder.putReal(QStringLiteral("corner"), *corner);
}

// The value_or() fallbacks only fill the record after a failed read; finish() then returns the
// error and the half-filled record is dropped. Optional fields take the reader's result directly,
// as none is a valid value for them. A field missing from the list would compile and silently take
// its default, so its stored value would be lost.
Result<MarkObject> MarkObject::decode(KeyedDecoder &decoder)
{
    // Designated initialisers run in order, so the keys are read in declaration order and the
    // first failure is the one reported.
    MarkObject object{
        .id = decoder.uuid(QStringLiteral("id")),
        .tool = decoder.enumeration<Tool>(QStringLiteral("tool")).value_or(Tool::line),
        .a = decoder.point(QStringLiteral("a")),
        .b = decoder.point(QStringLiteral("b")),
        .left = decoder.string(QStringLiteral("left")),
        .right = decoder.string(QStringLiteral("right")),
        .size = decoder.real(QStringLiteral("size")),
        .style = decoder.enumeration<ShapeStyle>(QStringLiteral("style")).value_or(ShapeStyle::outline),
        .dashed = decoder.boolean(QStringLiteral("dashed")),
        .antialias = decoder.boolean(QStringLiteral("antialias")),
        .text = decoder.string(QStringLiteral("text")),
        .font = decoder.nested<FontSpec>(QStringLiteral("font")).value_or(FontSpec{}),
        .number = decoder.integer(QStringLiteral("number")),
        .tail = decoder.optionalPoint(QStringLiteral("tail")),
        .magnify = decoder.optionalReal(QStringLiteral("magnify")),
        .picture = decoder.optionalData(QStringLiteral("picture")),
        .back = decoder.optionalNested<BackFill>(QStringLiteral("back")),
        .shadow = decoder.optionalNested<ObjectShadow>(QStringLiteral("shadow")),
        .stamp = decoder.optionalNested<StampArt>(QStringLiteral("stamp")),
        .ink = decoder.optionalString(QStringLiteral("ink")),
        .bubbleStyle = decoder.optionalEnumeration<ShapeStyle>(QStringLiteral("bubbleStyle")),
        .corner = decoder.optionalReal(QStringLiteral("corner")),
    };
    // The only place where failures are checked: the reads above run to the end even when the
    // first one fails.
    return decoder.finish(std::move(object));
}
