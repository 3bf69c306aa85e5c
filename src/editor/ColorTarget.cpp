/*
 * Maps each colour target to its name and back through one table, which also supplies the list of
 * cases.
 */
#include "editor/ColorTarget.h"

namespace {

struct Row {
    ColorTarget value;
    QStringView rawValue;
};

constexpr Row rows[] = {
    {ColorTarget::left, u"Left"},
    {ColorTarget::right, u"Right"},
    {ColorTarget::back, u"Back"},
    {ColorTarget::text, u"Text"},
};
// Checked at compile time, so rows that are out of case order do not build.
static_assert(inCaseOrder(rows));

} // namespace

QString rawValue(ColorTarget target)
{
    return rowOf(rows, target).rawValue.toString();
}

template <>
std::optional<ColorTarget> fromRawValue<ColorTarget>(QStringView text)
{
    return findRawValue<ColorTarget>(rows, text);
}

template <>
const QList<ColorTarget> &allCases<ColorTarget>()
{
    return casesOf<ColorTarget>(rows);
}
