/*
 * Maps each redaction case to its text and back through one constant table that all three
 * functions read. The static_assert stops the build when the rows leave the enum's order, so a new
 * case needs its row in the same place.
 */
#include "objects/RedactStyle.h"

namespace {

struct Row {
    RedactStyle value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {RedactStyle::pixelate, u"pixelate"},
    {RedactStyle::blur, u"blur"},
    {RedactStyle::solid, u"solid"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

} // namespace

QString rawValue(RedactStyle value)
{
    return QString::fromUtf16(rowOf(rows, value).rawValue);
}

template <>
std::optional<RedactStyle> fromRawValue<RedactStyle>(QStringView text)
{
    return findRawValue<RedactStyle>(rows, text);
}

template <>
const QList<RedactStyle> &allCases<RedactStyle>()
{
    return casesOf<RedactStyle>(rows);
}
