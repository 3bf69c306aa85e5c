/*
 * Maps the metadata sections to and from their texts through one constexpr table, which also
 * supplies the list of all cases.
 */
#include "platform/codec/MetadataGroup.h"

namespace {

struct Row {
    MetadataGroup value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {MetadataGroup::description, u"Description"},
    {MetadataGroup::camera, u"Camera & Technical"},
    {MetadataGroup::location, u"Location"},
    {MetadataGroup::custom, u"My Fields"},
    {MetadataGroup::other, u"Other"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

}  // namespace

QString rawValue(MetadataGroup group)
{
    return QString::fromUtf16(rowOf(rows, group).rawValue);
}

template <>
std::optional<MetadataGroup> fromRawValue<MetadataGroup>(QStringView text)
{
    // The match is exact and case-sensitive: "Location" gives a group, "location" gives none.
    for (const Row &row : rows) {
        if (text == QStringView(row.rawValue))
            return row.value;
    }
    return std::nullopt;
}

template <>
const QList<MetadataGroup> &allCases<MetadataGroup>()
{
    return casesOf<MetadataGroup>(rows);
}
