#include "model/SelectionMode.h"

namespace {
struct Row {
    SelectionMode value;
    const char16_t *rawValue;
};
const Row rows[] = {
    {SelectionMode::replace, u"replace"},
    {SelectionMode::add, u"add"},
    {SelectionMode::subtract, u"subtract"},
    {SelectionMode::intersect, u"intersect"},
};
} // namespace

QString rawValue(SelectionMode mode)
{
    return QString::fromUtf16(rows[static_cast<int>(mode)].rawValue);
}

template <>
std::optional<SelectionMode> fromRawValue<SelectionMode>(QStringView text)
{
    for (const Row &r : rows)
        if (text == QStringView(r.rawValue))
            return r.value;
    return std::nullopt;
}

template <>
const QList<SelectionMode> &allCases<SelectionMode>()
{
    static const QList<SelectionMode> cases{SelectionMode::replace, SelectionMode::add,
                                            SelectionMode::subtract, SelectionMode::intersect};
    return cases;
}
