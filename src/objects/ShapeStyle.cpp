#include "objects/ShapeStyle.h"

namespace {

struct Row {
    ShapeStyle value;
    const char16_t *rawValue;
};

const Row rows[] = {
    {ShapeStyle::outline, u"outline"},
    {ShapeStyle::fill, u"fill"},
    {ShapeStyle::both, u"both"},
};

} // namespace

QString rawValue(ShapeStyle style)
{
    return QString::fromUtf16(rows[static_cast<int>(style)].rawValue);
}

template <>
std::optional<ShapeStyle> fromRawValue<ShapeStyle>(QStringView text)
{
    return findRawValue<ShapeStyle>(rows, text);
}

template <>
const QList<ShapeStyle> &allCases<ShapeStyle>()
{
    static const QList<ShapeStyle> cases{ShapeStyle::outline, ShapeStyle::fill, ShapeStyle::both};
    return cases;
}
