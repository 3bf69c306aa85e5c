#include "objects/OpenIn.h"

namespace {

struct Row {
    OpenIn value;
    const char16_t *rawValue;
};

const Row rows[] = {
    {OpenIn::sameTab, u"sameTab"},
    {OpenIn::newTab, u"newTab"},
    {OpenIn::newWindow, u"newWindow"},
};

} // namespace

QString rawValue(OpenIn value)
{
    return QString::fromUtf16(rows[static_cast<int>(value)].rawValue);
}

template <>
std::optional<OpenIn> fromRawValue<OpenIn>(QStringView text)
{
    return findRawValue<OpenIn>(rows, text);
}

template <>
const QList<OpenIn> &allCases<OpenIn>()
{
    static const QList<OpenIn> cases{OpenIn::sameTab, OpenIn::newTab, OpenIn::newWindow};
    return cases;
}
