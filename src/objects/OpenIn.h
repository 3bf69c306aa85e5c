#pragma once

#include "platform/EnumTable.h"

#include <QString>

// Where a picture opened from outside the program goes, in the order the setting lists them.
// The raw value is the case name, the form stored under LMOpenIn.
enum class OpenIn {
    sameTab,
    newTab,
    newWindow,
};

QString rawValue(OpenIn value);
template <>
std::optional<OpenIn> fromRawValue<OpenIn>(QStringView text);
template <>
const QList<OpenIn> &allCases<OpenIn>();
