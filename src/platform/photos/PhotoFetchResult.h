#pragma once

#include <QList>
#include <QString>

#include <memory>

// What a fetch lets through: media types, newest first by creation date.
struct PhotoFetchOptions {
    bool includeImages = true;
    bool includeVideos = true;
    // The picker reads with the library's own rights, like the system picker it stands for,
    // so it lists also without the user's read-write access.
    bool ignoreAccess = false;

    bool operator==(const PhotoFetchOptions &) const = default;
};

// The assets a fetch found, as a snapshot of their local identifiers in fetch order. Copies
// share the snapshot; later changes of the library do not reach it.
class PhotoFetchResult {
public:
    PhotoFetchResult() = default;
    explicit PhotoFetchResult(QList<QString> identifiers);

    qsizetype count() const { return m_ids ? m_ids->size() : 0; }
    bool isEmpty() const { return count() == 0; }
    // The local identifier at `index`; empty out of range.
    QString at(qsizetype index) const;
    // A page of identifiers from `first`, at most `length` of them.
    QList<QString> page(qsizetype first, qsizetype length) const;
    // The index of a local identifier, -1 when the fetch does not hold it.
    qsizetype indexOf(const QString &identifier) const;

private:
    std::shared_ptr<const QList<QString>> m_ids;
};
