#include "platform/codec/MetadataGroup.h"

namespace {

struct Row {
    MetadataGroup value;
    const char16_t *rawValue;
};

const Row rows[] = {
    {MetadataGroup::description, u"Description"},
    {MetadataGroup::camera, u"Camera & Technical"},
    {MetadataGroup::location, u"Location"},
    {MetadataGroup::custom, u"My Fields"},
    {MetadataGroup::other, u"Other"},
};

}  // namespace

QString rawValue(MetadataGroup group)
{
    return QString::fromUtf16(rows[static_cast<int>(group)].rawValue);
}

template <>
std::optional<MetadataGroup> fromRawValue<MetadataGroup>(QStringView text)
{
    for (const Row &row : rows) {
        if (text == QStringView(row.rawValue))
            return row.value;
    }
    return std::nullopt;
}

template <>
const QList<MetadataGroup> &allCases<MetadataGroup>()
{
    static const QList<MetadataGroup> cases = [] {
        QList<MetadataGroup> list;
        for (const Row &row : rows)
            list.append(row.value);
        return list;
    }();
    return cases;
}
