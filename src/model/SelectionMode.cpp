/*
 * Ties each selection mode to its text through one table that all three functions read, so the
 * spelling written out and the spelling read back cannot drift apart.
 */
#include "model/SelectionMode.h"

namespace {
struct Row {
    SelectionMode value;
    const char16_t *rawValue;
};
constexpr Row rows[] = {
    {SelectionMode::replace, u"replace"},
    {SelectionMode::add, u"add"},
    {SelectionMode::subtract, u"subtract"},
    {SelectionMode::intersect, u"intersect"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");
} // namespace

QString rawValue(SelectionMode mode)
{
    return QString::fromUtf16(rowOf(rows, mode).rawValue);
}

template <>
std::optional<SelectionMode> fromRawValue<SelectionMode>(QStringView text)
{
    // The match is exact and case-sensitive: "Add" or an empty text equals no row.
    for (const Row &r : rows)
        if (text == QStringView(r.rawValue))
            return r.value;
    return std::nullopt;
}

template <>
const QList<SelectionMode> &allCases<SelectionMode>()
{
    return casesOf<SelectionMode>(rows);
}
