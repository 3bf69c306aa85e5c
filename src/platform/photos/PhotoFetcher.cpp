/*
 * Answers fetches and counts with SQL over the index's assets, collections and members tables. A
 * collection id is turned by collectionFilter into a condition and its bound values, which query
 * or countQuery join to the media type filter, so listing and counting a collection follow one
 * rule. Lists hold "asset/" plus a UUID, the form fetchAsset takes back. Missing access, an
 * unavailable database or a failed statement gives an empty list or a zero count, not an error.
 */
#include "platform/photos/PhotoFetcher.h"

#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoIndex.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QString mediaFilter(const PhotoFetchOptions &options)
{
    if (options.includeImages && options.includeVideos)
        return QStringLiteral("media_type IN (1, 2)");
    if (options.includeImages)
        return QStringLiteral("media_type = 1");
    if (options.includeVideos)
        return QStringLiteral("media_type = 2");
    // SQL takes 0 as false, so with both media types off the statement stays valid and matches no
    // row.
    return QStringLiteral("0");
}

} // namespace

PhotoFetcher::PhotoFetcher(QString root, PhotoIndex &index, std::function<bool()> hasAccess)
    : m_root(std::move(root)), m_index(index), m_hasAccess(std::move(hasAccess))
{
}

bool PhotoFetcher::hasReadAccess(const PhotoFetchOptions &options) const
{
    // With ignoreAccess set, m_hasAccess is not called at all.
    return options.ignoreAccess || m_hasAccess();
}

// The values must come in the order of the question marks in `where`, since they are bound by
// position.
PhotoFetchResult PhotoFetcher::query(const QString &where, const QList<QVariant> &values, const PhotoFetchOptions &options) const
{
    if (!hasReadAccess(options))
        return {};
    Result<QSqlDatabase> db = m_index.database();
    if (!db)
        return {};
    QSqlQuery q(*db);
    q.setForwardOnly(true);
    // The parentheses keep an OR inside `where` from reaching past the media filter. Photos with
    // equal creation dates are ordered by added and then rowid, so pages come out in a steady
    // order. Both texts go into one arg call, which does not search inserted text for place
    // markers; that matters because a filter may hold a percent sign.
    q.prepare(QStringLiteral("SELECT uuid FROM assets WHERE %1%2 ORDER BY creation DESC, added DESC, rowid DESC")
                  .arg(mediaFilter(options), where.isEmpty() ? QString() : QStringLiteral(" AND (") + where + QLatin1Char(')')));
    for (const QVariant &value : values)
        q.addBindValue(value);
    QList<QString> ids;
    if (q.exec())
        while (q.next())
            ids.append(QStringLiteral("asset/") + q.value(0).toString());
    return PhotoFetchResult(std::move(ids));
}

qsizetype PhotoFetcher::countQuery(const QString &where, const QList<QVariant> &values, const PhotoFetchOptions &options) const
{
    if (!hasReadAccess(options))
        return 0;
    Result<QSqlDatabase> db = m_index.database();
    if (!db)
        return 0;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM assets WHERE %1%2")
                  .arg(mediaFilter(options), where.isEmpty() ? QString() : QStringLiteral(" AND (") + where + QLatin1Char(')')));
    for (const QVariant &value : values)
        q.addBindValue(value);
    // A failed statement also gives 0, so the caller cannot tell it from an empty collection.
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

bool PhotoFetcher::smartFilter(int subtype, QString &where, QList<QVariant> &values)
{
    // The number comes from an identifier and may match no case; it then falls out of the switch
    // to false, with `where` and `values` untouched.
    switch (PhotoSmartSubtype(subtype)) {
    case PhotoSmartSubtype::favorites: where = QStringLiteral("favorite = 1"); return true;
    case PhotoSmartSubtype::recentlyAdded:
        where = QStringLiteral("added >= ?");
        // The limit is worked out anew at each call, 30 days back from now, in the units that
        // photoReferenceSeconds gives.
        values = {photoReferenceSeconds(QDateTime::currentDateTimeUtc().addDays(-30))};
        return true;
    case PhotoSmartSubtype::screenshots: where = QStringLiteral("lower(name) LIKE 'screenshot%'"); return true;
    case PhotoSmartSubtype::selfies: where = QStringLiteral("instr(lower(lens), 'front') > 0"); return true;
    // Both limits must hold: 4000 x 2000 passes, 2800 x 1000 is too narrow, and 4000 x 3000 is
    // less than twice as wide as high. Tall pictures do not pass, as only the width is measured
    // against the height.
    case PhotoSmartSubtype::panoramas:
        where = QStringLiteral("media_type = 1 AND width >= 2 * height AND width >= 3000");
        return true;
    // The commas on both sides make a kind match as a whole word: ',live,' is not found in
    // ',lively,'. This needs the kinds text to begin and end with a comma.
    case PhotoSmartSubtype::livePhotos: where = QStringLiteral("instr(kinds, ',live,') > 0"); return true;
    case PhotoSmartSubtype::depthEffect:
        where = QStringLiteral("original_type IN ('public.heic', 'public.heif') AND instr(kinds, ',depth,') > 0");
        return true;
    case PhotoSmartSubtype::bursts: where = QStringLiteral("instr(kinds, ',burst,') > 0"); return true;
    case PhotoSmartSubtype::videos: where = QStringLiteral("media_type = 2"); return true;
    }
    return false;
}

PhotoFetchResult PhotoFetcher::fetchAssets(const PhotoFetchOptions &options) const
{
    return query({}, {}, options);
}

bool PhotoFetcher::collectionFilter(const QString &id, QString &where, QList<QVariant> &values) const
{
    if (id.startsWith(QLatin1String("smart/"))) {
        bool ok = false;
        const int subtype = id.mid(6).toInt(&ok);
        // The number must print back to the same text, so each smart album has one spelling here:
        // "smart/07" parses as 7 but is refused.
        return ok && QString::number(subtype) == id.mid(6) && smartFilter(subtype, where, values);
    }
    if (id.startsWith(QLatin1String("album/"))) {
        // The lookup makes sure that the album exists and is not a folder; otherwise the caller
        // sees an unknown collection instead of an empty filter.
        const std::optional<PhotoCollection> album = fetchCollection(id);
        if (!album || album->kind != PhotoCollectionKind::album)
            return false;
        where = QStringLiteral("uuid IN (SELECT uuid FROM members WHERE collection = ?)");
        values = {id};
        return true;
    }
    return false;
}

PhotoFetchResult PhotoFetcher::fetchAssets(const QString &collectionId, const PhotoFetchOptions &options) const
{
    QString where;
    QList<QVariant> values;
    if (!collectionFilter(collectionId, where, values))
        return {};
    return query(where, values, options);
}

qsizetype PhotoFetcher::countAssets(const QString &collectionId, const PhotoFetchOptions &options) const
{
    QString where;
    QList<QVariant> values;
    if (!collectionFilter(collectionId, where, values))
        return 0;
    return countQuery(where, values, options);
}

std::optional<PhotoAsset> PhotoFetcher::fetchAsset(const QString &localIdentifier) const
{
    // The prefix has 6 characters, and what follows must have the form of a UUID before the
    // database is asked.
    if (!localIdentifier.startsWith(QLatin1String("asset/")) || !isPhotoUuid(QStringView(localIdentifier).mid(6)))
        return std::nullopt;
    Result<QSqlDatabase> db = m_index.database();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT uuid, record FROM assets WHERE uuid = ?"));
    q.addBindValue(localIdentifier.mid(6));
    if (!q.exec() || !q.next())
        return std::nullopt;
    const QString uuid = q.value(0).toString();
    const QJsonDocument json = QJsonDocument::fromJson(q.value(1).toString().toUtf8());
    // The asset is built from the JSON in the record column; the other columns serve the filters
    // and the sort order. Text that is no JSON object gives no asset.
    std::optional<PhotoAsset> asset = json.isObject() ? PhotoAsset::fromJson(json.object()) : std::nullopt;
    // Paths are built from the index's own UUID only, and lead to real folders only.
    if (!asset || asset->uuid != uuid || !isRealFolder(m_root + QStringLiteral("/assets/") + uuid))
        return std::nullopt;
    return asset;
}

// The count at each position belongs to the id at the same position. Unknown ids and failed
// statements leave their zeros standing.
QList<qsizetype> PhotoFetcher::countAssets(const QStringList &collectionIds, const PhotoFetchOptions &options) const
{
    QList<qsizetype> counts(collectionIds.size(), 0);
    if (collectionIds.isEmpty() || !hasReadAccess(options))
        return counts;
    Result<QSqlDatabase> db = m_index.database();
    if (!db)
        return counts;
    // The whole library and the smart albums: one column each, every filter evaluated row by row
    // in a single scan (a COUNT per album would read the whole table every time). The user's
    // albums: one pass over their members, grouped.
    QStringList columns;
    // For "all", a known smart album and the same user album twice, columnOf becomes 0, 1, -1, -1,
    // where -1 means no column, and `albums` maps the album's id to positions 2 and 3. Keeping a
    // list of positions lets a repeated id get its count each time.
    QList<qsizetype> columnOf(collectionIds.size(), -1);
    QList<QVariant> values;
    QHash<QString, QList<qsizetype>> albums;
    for (qsizetype i = 0; i < collectionIds.size(); ++i) {
        const QString &id = collectionIds[i];
        QString where;
        QList<QVariant> filterValues;
        if (id == QLatin1String("all")) {
            columnOf[i] = columns.size();
            columns.append(QStringLiteral("COUNT(*)"));
        } else if (id.startsWith(QLatin1String("smart/"))) {
            if (!collectionFilter(id, where, filterValues))
                continue;
            columnOf[i] = columns.size();
            // TOTAL gives 0.0 when no row matches, where SUM would give NULL. A filter that comes
            // out NULL for a row lands in ELSE and is not counted.
            columns.append(QStringLiteral("TOTAL(CASE WHEN (%1) THEN 1 ELSE 0 END)").arg(where));
            // Appended in column order, so that each question mark in the joined statement meets
            // its own value.
            values.append(filterValues);
        } else if (const std::optional<PhotoCollection> album = fetchCollection(id);
                   album && album->kind == PhotoCollectionKind::album) {
            albums[id].append(i);
        }
    }
    if (!columns.isEmpty()) {
        QSqlQuery q(*db);
        // The media filter stands in WHERE and so limits every column, the whole library's
        // included.
        q.prepare(QStringLiteral("SELECT %1 FROM assets WHERE %2").arg(columns.join(QStringLiteral(", ")), mediaFilter(options)));
        for (const QVariant &value : values)
            q.addBindValue(value);
        if (q.exec() && q.next())
            for (qsizetype i = 0; i < counts.size(); ++i)
                if (columnOf[i] >= 0)
                    counts[i] = q.value(int(columnOf[i])).toLongLong();
    }
    if (!albums.isEmpty()) {
        QSqlQuery q(*db);
        q.setForwardOnly(true);
        // The join drops members that have no asset row, and DISTINCT counts an asset once even if
        // it is listed twice, as the IN filter of a single album does. Every collection with
        // members is grouped; those not asked for find no positions in `albums`, and an album
        // without a row keeps 0.
        q.prepare(QStringLiteral("SELECT members.collection, COUNT(DISTINCT assets.uuid) FROM members "
                                 "JOIN assets ON assets.uuid = members.uuid WHERE %1 GROUP BY members.collection")
                      .arg(mediaFilter(options)));
        if (q.exec())
            while (q.next())
                for (qsizetype i : albums.value(q.value(0).toString()))
                    counts[i] = q.value(1).toLongLong();
    }
    return counts;
}

PhotoCollection PhotoFetcher::smartAlbum(PhotoSmartSubtype subtype)
{
    PhotoCollection collection;
    collection.localIdentifier = QStringLiteral("smart/%1").arg(int(subtype));
    collection.kind = PhotoCollectionKind::smartAlbum;
    collection.title = photoSmartAlbumTitle(subtype);
    collection.smartSubtype = int(subtype);
    return collection;
}

QList<PhotoCollection> PhotoFetcher::topLevelUserCollections() const
{
    Result<QSqlDatabase> db = m_index.database();
    if (!db)
        return {};
    QSqlQuery q(*db);
    if (!q.exec(QStringLiteral("SELECT id, parent, kind, title FROM collections ORDER BY position")))
        return {};
    QHash<QString, QList<PhotoCollection>> byParent;
    while (q.next()) {
        PhotoCollection collection;
        collection.localIdentifier = q.value(0).toString();
        collection.kind = PhotoCollectionKind(q.value(2).toInt());
        collection.title = q.value(3).toString();
        // One query fetches all collections, and siblings keep their position order. A NULL parent
        // reads as an empty string, which is the key the walk below starts from.
        byParent[q.value(1).toString()].append(collection);
    }
    // A std::function, because the lambda calls itself by name. It fills a copy of the parent's
    // list, and folders found at depth 64 get no children, which bounds the recursion whatever the
    // table holds.
    std::function<QList<PhotoCollection>(const QString &, int)> children = [&](const QString &parent, int depth) {
        QList<PhotoCollection> list = byParent.value(parent);
        if (depth < 64)
            for (PhotoCollection &collection : list)
                if (collection.kind == PhotoCollectionKind::folder)
                    collection.children = children(collection.localIdentifier, depth + 1);
        return list;
    };
    return children(QString(), 0);
}

std::optional<PhotoCollection> PhotoFetcher::fetchCollection(const QString &localIdentifier) const
{
    if (localIdentifier.startsWith(QLatin1String("smart/"))) {
        bool ok = false;
        const int subtype = localIdentifier.mid(6).toInt(&ok);
        // An empty title is the sign of an unknown smart album.
        if (!ok || photoSmartAlbumTitle(PhotoSmartSubtype(subtype)).isEmpty())
            return std::nullopt;
        return smartAlbum(PhotoSmartSubtype(subtype));
    }
    Result<QSqlDatabase> db = m_index.database();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT kind, title FROM collections WHERE id = ?"));
    q.addBindValue(localIdentifier);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // The children stay unfilled here, also for a folder; topLevelUserCollections builds the tree.
    PhotoCollection collection;
    collection.localIdentifier = localIdentifier;
    collection.kind = PhotoCollectionKind(q.value(0).toInt());
    collection.title = q.value(1).toString();
    return collection;
}
