#pragma once

#include "platform/EnumTable.h"

#include <QString>

// What the application shows when it starts with nothing to open, in the order the start
// setting lists them. The raw value is the case name, the form stored under LMStartWith.
enum class StartWith {
    photos,
    blank,
    lastPicture,
    lastFolder,
    ask,
};

QString rawValue(StartWith value);
template <>
std::optional<StartWith> fromRawValue<StartWith>(QStringView text);
template <>
const QList<StartWith> &allCases<StartWith>();
