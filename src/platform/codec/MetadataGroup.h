#pragma once

#include "platform/EnumTable.h"

#include <QString>

// The sections of the Info tab.
enum class MetadataGroup { description, camera, location, custom, other };

// "Description", "Camera & Technical", "Location", "My Fields", "Other".
QString rawValue(MetadataGroup group);
template <>
std::optional<MetadataGroup> fromRawValue<MetadataGroup>(QStringView text);
template <>
const QList<MetadataGroup> &allCases<MetadataGroup>();
