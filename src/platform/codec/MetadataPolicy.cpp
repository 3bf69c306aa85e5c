#include "platform/codec/MetadataPolicy.h"

#include "platform/codec/MetadataOps.h"

int rawValue(MetadataPolicy policy)
{
    return static_cast<int>(policy);
}

std::optional<MetadataPolicy> metadataPolicyFromRawValue(int rawValue)
{
    for (MetadataPolicy policy : allCases<MetadataPolicy>())
        if (static_cast<int>(policy) == rawValue)
            return policy;
    return std::nullopt;
}

template <>
const QList<MetadataPolicy> &allCases<MetadataPolicy>()
{
    static const QList<MetadataPolicy> cases = {MetadataPolicy::keep, MetadataPolicy::removeLocation,
                                                MetadataPolicy::strip};
    return cases;
}

std::optional<ImageMetadata> metadataForPolicy(MetadataPolicy policy,
                                               const std::optional<ImageMetadata> &metadata)
{
    switch (policy) {
    case MetadataPolicy::keep:
        return metadata;
    case MetadataPolicy::removeLocation:
        return stripLocationTags(metadata);
    case MetadataPolicy::strip:
        break;
    }
    return std::nullopt;
}
