#pragma once

#include "platform/Result.h"

#include <QString>

class KeyedDecoder;
class KeyedEncoder;

// The font of a text or speech bubble.
struct FontSpec {
    QString family = QStringLiteral("Helvetica Neue");
    double size = 24;  // point size in canvas pixels
    bool bold = false;
    bool italic = false;

    // The family compares by canonical equivalence; the size numerically (24 == 24.0).
    bool operator==(const FontSpec &other) const;

    // Keys "family", "size", "bold", "italic" in this order, all required.
    void encode(KeyedEncoder &encoder) const;
    static Result<FontSpec> decode(KeyedDecoder &decoder);
};
