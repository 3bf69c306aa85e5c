/*
 * One table pairs each case with its raw value, and both conversions and the list of cases read
 * it, so a new case needs one row, placed in the enum's order.
 */
#include "objects/OpenIn.h"

namespace {

struct Row {
    OpenIn value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {OpenIn::sameTab, u"sameTab"},
    {OpenIn::newTab, u"newTab"},
    {OpenIn::newWindow, u"newWindow"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

} // namespace

QString rawValue(OpenIn value)
{
    return QString::fromUtf16(rowOf(rows, value).rawValue);
}

template <>
std::optional<OpenIn> fromRawValue<OpenIn>(QStringView text)
{
    return findRawValue<OpenIn>(rows, text);
}

template <>
const QList<OpenIn> &allCases<OpenIn>()
{
    return casesOf<OpenIn>(rows);
}
