/*
 * Keeps the text of every paint style in one constant table, used for writing a style, reading it
 * back and listing the cases. Row order is checked against the enum when the code is compiled.
 */
#include "objects/ShapeStyle.h"

namespace {

struct Row {
    ShapeStyle value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {ShapeStyle::outline, u"outline"},
    {ShapeStyle::fill, u"fill"},
    {ShapeStyle::both, u"both"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

} // namespace

QString rawValue(ShapeStyle style)
{
    return QString::fromUtf16(rowOf(rows, style).rawValue);
}

template <>
std::optional<ShapeStyle> fromRawValue<ShapeStyle>(QStringView text)
{
    return findRawValue<ShapeStyle>(rows, text);
}

template <>
const QList<ShapeStyle> &allCases<ShapeStyle>()
{
    return casesOf<ShapeStyle>(rows);
}
