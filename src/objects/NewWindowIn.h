#pragma once

#include "platform/EnumTable.h"

#include <QString>

// Whether a new window opens in this instance or in a separate instance of the program, in
// the order the setting lists them. The raw value is the case name (LMNewWindowIn).
enum class NewWindowIn {
    sameApp,
    separateApp,
};

QString rawValue(NewWindowIn value);
template <>
std::optional<NewWindowIn> fromRawValue<NewWindowIn>(QStringView text);
template <>
const QList<NewWindowIn> &allCases<NewWindowIn>();
