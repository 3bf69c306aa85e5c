#include "objects/StartWith.h"

namespace {

struct Row {
    StartWith value;
    const char16_t *rawValue;
};

const Row rows[] = {
    {StartWith::photos, u"photos"},
    {StartWith::blank, u"blank"},
    {StartWith::lastPicture, u"lastPicture"},
    {StartWith::lastFolder, u"lastFolder"},
    {StartWith::ask, u"ask"},
};

} // namespace

QString rawValue(StartWith value)
{
    return QString::fromUtf16(rows[static_cast<int>(value)].rawValue);
}

template <>
std::optional<StartWith> fromRawValue<StartWith>(QStringView text)
{
    return findRawValue<StartWith>(rows, text);
}

template <>
const QList<StartWith> &allCases<StartWith>()
{
    static const QList<StartWith> cases{StartWith::photos, StartWith::blank, StartWith::lastPicture, StartWith::lastFolder, StartWith::ask};
    return cases;
}
