#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Colours travel as text: "#RRGGBB" (sRGB, upper case) or "#RRGGBBAA" when not opaque. Two
// colours are the same colour exactly when their strings are equal.

// Components are converted to sRGB first and clamped to 0…1 before they are scaled to 0…255
// and rounded halves away from zero.
QString hexString(const QColor &color);

// Reads three, six or eight hexadecimal digits with an optional "#" and white space around
// them; anything else (signs, "0x", other characters, other lengths) is none.
std::optional<QColor> colorFromHex(const QString &text);

// The sRGB colour with every component 0; painting with it erases.
const QColor &transparentColor();
