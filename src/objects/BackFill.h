#pragma once

#include "objects/BackStyle.h"
#include "platform/Result.h"

#include <QString>

class KeyedDecoder;
class KeyedEncoder;

// The backing of an object: its shape and fill colour (a colour string).
struct BackFill {
    BackStyle style = BackStyle::none;
    QString color;

    // Colour strings compare as texts: "#ff0000" and "#FF0000" differ.
    bool operator==(const BackFill &other) const;

    // Keys "style", "color", both required; an unknown style fails.
    void encode(KeyedEncoder &encoder) const;
    static Result<BackFill> decode(KeyedDecoder &decoder);
};
