#include "objects/NewWindowIn.h"

namespace {

struct Row {
    NewWindowIn value;
    const char16_t *rawValue;
};

const Row rows[] = {
    {NewWindowIn::sameApp, u"sameApp"},
    {NewWindowIn::separateApp, u"separateApp"},
};

} // namespace

QString rawValue(NewWindowIn value)
{
    return QString::fromUtf16(rows[static_cast<int>(value)].rawValue);
}

template <>
std::optional<NewWindowIn> fromRawValue<NewWindowIn>(QStringView text)
{
    return findRawValue<NewWindowIn>(rows, text);
}

template <>
const QList<NewWindowIn> &allCases<NewWindowIn>()
{
    static const QList<NewWindowIn> cases{NewWindowIn::sameApp, NewWindowIn::separateApp};
    return cases;
}
