#include "viewer/FileNameOrder.h"

namespace {

// Under the C or POSIX locale the collator drops numeric mode; English collation keeps it
// and reads names of any script the same way.
QLocale collationLocale(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QStringLiteral("en_US"));
    return system;
}

} // namespace

FileNameOrder::FileNameOrder(const QLocale &system) : m_collator(collationLocale(system))
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool FileNameOrder::less(const QString &a, const QString &b) const
{
    return m_collator.compare(a, b) < 0;
}
