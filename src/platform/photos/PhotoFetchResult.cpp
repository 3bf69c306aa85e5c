/*
 * Reads from a shared list that does not change after construction. A default-made result has no
 * list at all, so each access tests the pointer first.
 */
#include "platform/photos/PhotoFetchResult.h"

PhotoFetchResult::PhotoFetchResult(QList<QString> identifiers)
    : m_ids(std::make_shared<const QList<QString>>(std::move(identifiers)))
{
}

QString PhotoFetchResult::at(qsizetype index) const
{
    if (!m_ids || index < 0 || index >= m_ids->size())
        return {};
    return m_ids->at(index);
}

QList<QString> PhotoFetchResult::page(qsizetype first, qsizetype length) const
{
    if (!m_ids || first < 0 || length <= 0 || first >= m_ids->size())
        return {};
    // A page past the end is cut short: of 10 identifiers, first 8 and length 5 give 2.
    return m_ids->mid(first, length);
}

qsizetype PhotoFetchResult::indexOf(const QString &identifier) const
{
    return m_ids ? m_ids->indexOf(identifier) : -1;
}

