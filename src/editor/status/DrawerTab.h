#pragma once

#include "platform/EnumTable.h"

#include <QString>

// The tabs of the side panel; the raw value is also the tab's title.
enum class DrawerTab { layers, frames, info };

QString rawValue(DrawerTab tab);
template <>
std::optional<DrawerTab> fromRawValue<DrawerTab>(QStringView text);
template <>
const QList<DrawerTab> &allCases<DrawerTab>();
QString title(DrawerTab tab);
