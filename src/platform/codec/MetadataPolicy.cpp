/*
 * Ties each metadata policy to its number, its picker title and the metadata an export writes. One
 * table feeds both the list of cases and the titles, and the lookup by number walks that list, so
 * a policy left out of the table could not be read back from its stored number.
 */
#include "platform/codec/MetadataPolicy.h"

#include "platform/codec/MetadataOps.h"

namespace {

struct Row {
    MetadataPolicy value;
    QStringView title;
};

constexpr Row rows[] = {
    {MetadataPolicy::keep, u"Keep all"},
    {MetadataPolicy::removeLocation, u"Remove location only"},
    {MetadataPolicy::strip, u"Strip everything"},
};
static_assert(inCaseOrder(rows));

} // namespace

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
    return casesOf<MetadataPolicy>(rows);
}

QString title(MetadataPolicy policy)
{
    return rowOf(rows, policy).title.toString();
}

std::optional<ImageMetadata> metadataForPolicy(MetadataPolicy policy,
                                               const std::optional<ImageMetadata> &metadata)
{
    switch (policy) {
    case MetadataPolicy::keep:
        return metadata;
    case MetadataPolicy::removeLocation:
        return stripLocationTags(metadata);
    // Leaves the switch for the shared return below, so strip gives none even when metadata was
    // passed in.
    case MetadataPolicy::strip:
        break;
    }
    return std::nullopt;
}
