/*
 * One table pairs each NewWindowIn case with its text and serves writing, parsing and listing
 * alike. A new case needs a row at its place in the enum.
 */
#include "objects/NewWindowIn.h"

namespace {

struct Row {
    NewWindowIn value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {NewWindowIn::sameApp, u"sameApp"},
    {NewWindowIn::separateApp, u"separateApp"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

} // namespace

QString rawValue(NewWindowIn value)
{
    // Given no length, fromUtf16() reads up to the literal's closing NUL.
    return QString::fromUtf16(rowOf(rows, value).rawValue);
}

template <>
std::optional<NewWindowIn> fromRawValue<NewWindowIn>(QStringView text)
{
    return findRawValue<NewWindowIn>(rows, text);
}

template <>
const QList<NewWindowIn> &allCases<NewWindowIn>()
{
    return casesOf<NewWindowIn>(rows);
}
