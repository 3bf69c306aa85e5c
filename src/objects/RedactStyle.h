#pragma once

#include "platform/EnumTable.h"

#include <QString>

// How the Redact tool covers a region, in the order its option control lists them. The raw
// value is the case name.
enum class RedactStyle {
    pixelate,
    blur,
    solid,
};

QString rawValue(RedactStyle value);
template <>
std::optional<RedactStyle> fromRawValue<RedactStyle>(QStringView text);
template <>
const QList<RedactStyle> &allCases<RedactStyle>();
