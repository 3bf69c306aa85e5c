/*
 * Maps each background choice to its title and back through one table, which also supplies the
 * list of cases.
 */
#include "editor/BackgroundChoice.h"

namespace {

struct Row {
    BackgroundChoice value;
    QStringView rawValue;
};

constexpr Row rows[] = {
    {BackgroundChoice::transparent, u"Transparent"},
    {BackgroundChoice::white, u"White"},
    {BackgroundChoice::secondary, u"Right Color"},
};
// Checked at compile time, so rows that are out of case order do not build.
static_assert(inCaseOrder(rows));

} // namespace

QString rawValue(BackgroundChoice choice)
{
    return rowOf(rows, choice).rawValue.toString();
}

template <>
std::optional<BackgroundChoice> fromRawValue<BackgroundChoice>(QStringView text)
{
    return findRawValue<BackgroundChoice>(rows, text);
}

template <>
const QList<BackgroundChoice> &allCases<BackgroundChoice>()
{
    return casesOf<BackgroundChoice>(rows);
}
