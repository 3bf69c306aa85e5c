#include "objects/RedactStyle.h"

namespace {

struct Row {
    RedactStyle value;
    const char16_t *rawValue;
};

const Row rows[] = {
    {RedactStyle::pixelate, u"pixelate"},
    {RedactStyle::blur, u"blur"},
    {RedactStyle::solid, u"solid"},
};

} // namespace

QString rawValue(RedactStyle value)
{
    return QString::fromUtf16(rows[static_cast<int>(value)].rawValue);
}

template <>
std::optional<RedactStyle> fromRawValue<RedactStyle>(QStringView text)
{
    return findRawValue<RedactStyle>(rows, text);
}

template <>
const QList<RedactStyle> &allCases<RedactStyle>()
{
    static const QList<RedactStyle> cases{RedactStyle::pixelate, RedactStyle::blur, RedactStyle::solid};
    return cases;
}
