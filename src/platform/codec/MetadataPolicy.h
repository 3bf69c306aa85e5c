#pragma once

#include "platform/EnumTable.h"
#include "platform/codec/ImageMetadata.h"

#include <QList>
#include <QString>

#include <optional>

// What an export does with a picture's metadata. Integer raw values.
enum class MetadataPolicy {
    keep = 0,            // write the metadata passed in
    removeLocation = 1,  // write it without location tags
    strip = 2,           // write none
};

int rawValue(MetadataPolicy policy);
// None for any value but 0, 1 and 2.
std::optional<MetadataPolicy> metadataPolicyFromRawValue(int rawValue);
template <>
const QList<MetadataPolicy> &allCases<MetadataPolicy>();
// What pickers call the policy: "Keep all", "Remove location only", "Strip everything".
QString title(MetadataPolicy policy);

// The metadata an export writes under the policy. The metadata passed in is never changed.
std::optional<ImageMetadata> metadataForPolicy(MetadataPolicy policy,
                                               const std::optional<ImageMetadata> &metadata);
