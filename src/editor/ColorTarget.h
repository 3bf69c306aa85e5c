#pragma once

#include "platform/EnumTable.h"

#include <QString>

// Which colour of the settings a colour control edits: the left, right, back-fill or text
// colour.
enum class ColorTarget { left, right, back, text };

QString rawValue(ColorTarget target);  // "Left", "Right", "Back", "Text"
template <>
std::optional<ColorTarget> fromRawValue<ColorTarget>(QStringView text);
template <>
const QList<ColorTarget> &allCases<ColorTarget>();
