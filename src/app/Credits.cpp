#include "app/Credits.h"

#include "platform/BundleInfo.h"

QString Credits::versionString()
{
    const BundleInfo info = BundleInfo::current();
    return info.shortVersion.value_or(QStringLiteral("Kolvane Beta")) + QStringLiteral(" (build ")
         + info.build.value_or(QStringLiteral("?")) + QLatin1Char(')');
}
