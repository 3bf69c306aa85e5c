#pragma once

#include "platform/EnumTable.h"

#include <QString>

// What fills the new space of a canvas: nothing, white or the right colour. The raw values are
// the titles of the size dialog's "Background:" pop-up, in its order.
enum class BackgroundChoice { transparent, white, secondary };

QString rawValue(BackgroundChoice choice);
template <>
std::optional<BackgroundChoice> fromRawValue<BackgroundChoice>(QStringView text);
template <>
const QList<BackgroundChoice> &allCases<BackgroundChoice>();
