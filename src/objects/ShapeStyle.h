#pragma once

#include "platform/EnumTable.h"

#include <QString>

// How a box shape, bubble or stamp is painted. The raw value is the case name, the form stored
// in objects and settings; the style controls list the cases in this order.
enum class ShapeStyle {
    outline,  // stroke only
    fill,     // fill only
    both,     // fill, then stroke over it
};

QString rawValue(ShapeStyle style);
template <>
std::optional<ShapeStyle> fromRawValue<ShapeStyle>(QStringView text);
template <>
const QList<ShapeStyle> &allCases<ShapeStyle>();
