#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoCollection.h"
#include "platform/photos/PhotoFetchResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class PhotoIndex;

// The library's fetches and counts, answered from the index: assets newest first by creation
// date, the smart albums' rules, the user's albums and folders. Without read access (which
// `hasAccess` tells, unless the options ignore it) fetches are empty.
class PhotoFetcher {
public:
    PhotoFetcher(QString root, PhotoIndex &index, std::function<bool()> hasAccess);

    PhotoFetchResult fetchAssets(const PhotoFetchOptions &options) const;
    PhotoFetchResult fetchAssets(const QString &collectionId, const PhotoFetchOptions &options) const;
    qsizetype countAssets(const QString &collectionId, const PhotoFetchOptions &options) const;
    QList<qsizetype> countAssets(const QStringList &collectionIds, const PhotoFetchOptions &options) const;
    std::optional<PhotoAsset> fetchAsset(const QString &localIdentifier) const;
    static PhotoCollection smartAlbum(PhotoSmartSubtype subtype);
    QList<PhotoCollection> topLevelUserCollections() const;
    std::optional<PhotoCollection> fetchCollection(const QString &localIdentifier) const;

private:
    bool hasReadAccess(const PhotoFetchOptions &options) const;
    // The filter of a smart album or user album; false for an unknown collection.
    bool collectionFilter(const QString &id, QString &where, QList<QVariant> &values) const;
    PhotoFetchResult query(const QString &where, const QList<QVariant> &values, const PhotoFetchOptions &options) const;
    qsizetype countQuery(const QString &where, const QList<QVariant> &values, const PhotoFetchOptions &options) const;
    static bool smartFilter(int subtype, QString &where, QList<QVariant> &values);

    QString m_root;
    PhotoIndex &m_index;
    std::function<bool()> m_hasAccess;
};
