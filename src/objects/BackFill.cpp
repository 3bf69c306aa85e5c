/*
 * Compares a backing by style and colour text, and writes and reads it under the same two keys, so
 * a key renamed in one direction must be renamed in the other.
 */
#include "objects/BackFill.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/TextEquivalence.h"

bool BackFill::operator==(const BackFill &other) const
{
    return style == other.style && canonicallyEqual(color, other.color);
}

void BackFill::encode(KeyedEncoder &encoder) const
{
    encoder.putEnum(QStringLiteral("style"), style);
    encoder.putString(QStringLiteral("color"), color);
}

Result<BackFill> BackFill::decode(KeyedDecoder &decoder)
{
    const std::optional<BackStyle> style = decoder.enumeration<BackStyle>(QStringLiteral("style"));
    BackFill back{
        .style = style.value_or(BackStyle::none),
        .color = decoder.string(QStringLiteral("color")),
    };
    // An unknown style makes this fail, so the `none` above is a filler and not a default.
    return decoder.finish(std::move(back));
}
