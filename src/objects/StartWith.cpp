/*
 * Ties each start choice to its text in one constant table, which serves lookup by case, lookup by
 * text and the full list. A row out of enum order fails the static_assert, so cases and rows must
 * be moved together.
 */
#include "objects/StartWith.h"

namespace {

struct Row {
    StartWith value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {StartWith::photos, u"photos"},
    {StartWith::blank, u"blank"},
    {StartWith::lastPicture, u"lastPicture"},
    {StartWith::lastFolder, u"lastFolder"},
    {StartWith::ask, u"ask"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

} // namespace

QString rawValue(StartWith value)
{
    return QString::fromUtf16(rowOf(rows, value).rawValue);
}

template <>
std::optional<StartWith> fromRawValue<StartWith>(QStringView text)
{
    return findRawValue<StartWith>(rows, text);
}

template <>
const QList<StartWith> &allCases<StartWith>()
{
    return casesOf<StartWith>(rows);
}
