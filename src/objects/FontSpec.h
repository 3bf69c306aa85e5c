#pragma once

#include "platform/Result.h"

#include <QString>

class KeyedDecoder;
class KeyedEncoder;

// The font of a text or speech bubble.
struct FontSpec {
    QString family = defaultFamily();
    double size = 24;  // point size in canvas pixels
    bool bold = false;
    bool italic = false;

    // The family new texts get: the one the font configuration answers for "Helvetica Neue" on
    // this machine, so the family stored is the family drawn and the one the font picker shows.
    // "Helvetica Neue" itself before a GUI application exists. Records keep the family they name.
    static QString defaultFamily();

    // The family compares by canonical equivalence; the size numerically (24 == 24.0).
    bool operator==(const FontSpec &other) const;

    // Keys "family", "size", "bold", "italic" in this order, all required.
    void encode(KeyedEncoder &encoder) const;
    static Result<FontSpec> decode(KeyedDecoder &decoder);
};
