#pragma once

#include "platform/EnumTable.h"

#include <QString>

// How a new selection combines with the current one.
enum class SelectionMode { replace, add, subtract, intersect };

QString rawValue(SelectionMode mode);
template <>
std::optional<SelectionMode> fromRawValue<SelectionMode>(QStringView text);
template <>
const QList<SelectionMode> &allCases<SelectionMode>();
