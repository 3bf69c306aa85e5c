/*
 * Serves the values compiled in from BundleInfoValues.h unless a test override, held in a
 * function-local static, is set; a compiled value that is empty text is reported as missing.
 */
#include "platform/BundleInfo.h"

#include "platform/BundleInfoValues.h"

namespace {

std::optional<BundleInfo> &testValues()
{
    static std::optional<BundleInfo> info;
    return info;
}

std::optional<QString> stated(const char *value)
{
    const QString text = QString::fromUtf8(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

BundleInfo BundleInfo::current()
{
    if (testValues())
        return *testValues();
    return BundleInfo{stated(KOLVANE_SHORT_VERSION_VALUE), stated(KOLVANE_BUILD_VALUE),
                      stated(KOLVANE_COPYRIGHT_VALUE)};
}

QString BundleInfo::website()
{
    // Read straight from the build's value, so useForTesting() does not change it.
    return QString::fromUtf8(KOLVANE_WEBSITE_VALUE);
}

void BundleInfo::useForTesting(std::optional<BundleInfo> info)
{
    testValues() = std::move(info);
}
