/*
 * Edits the album tree by reading albums.json whole, rebuilding the branch that leads to the
 * changed entry and writing the file back whole. Both edits keep one order: take the write lock
 * through the index, read, change in memory, write, reload the index, move the stamp on. The lock
 * object lives until the method returns, so no step of an edit runs outside it. The written file
 * decides success: a failure to reload the index or move the stamp is not passed on to the caller.
 */
#include "platform/photos/PhotoAlbums.h"

#include "platform/AtomicWrite.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoChangeStamp.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoIndex.h"
#include "platform/photos/PhotoLibraryErrors.h"
#include "platform/photos/PhotoWriteLock.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>

PhotoAlbums::PhotoAlbums(QString root, PhotoIndex &index, PhotoChangeStamp &stamp)
    : m_root(std::move(root)), m_index(index), m_stamp(stamp)
{
}

Result<QJsonObject> PhotoAlbums::readJson(const QString &root)
{
    const QString path = root + QStringLiteral("/albums.json");
    if (!QFileInfo::exists(path))
        return QJsonObject{};
    const QJsonDocument json = QJsonDocument::fromJson(readPhotoFile(path));
    if (!json.isObject())
        return QJsonObject{};
    return json.object();
}

Result<void> PhotoAlbums::writeJson(const QJsonObject &json) const
{
    return writeFileAtomically(m_root + QStringLiteral("/albums.json"), QJsonDocument(json).toJson(QJsonDocument::Indented));
}

void PhotoAlbums::reloadIndex()
{
    // Without a database the reload is skipped silently. The transaction makes the reloaded rows
    // land together at the commit.
    if (Result<QSqlDatabase> db = m_index.database(); db) {
        db->transaction();
        (void)m_index.loadAlbums(*db);
        db->commit();
    }
}

Result<QString> PhotoAlbums::addCollection(bool folder, const QString &title, const QString &parentFolderId)
{
    const Result<std::unique_ptr<PhotoWriteLock>> writeLock = m_index.openForWriting(true);
    if (!writeLock)
        return fail(writeLock.error());
    Result<QJsonObject> albums = readJson(m_root);
    if (!albums)
        return fail(albums.error());
    // The prefix is more than decoration: both tree walks use it to tell folders, which they
    // descend into, from albums.
    const QString id = (folder ? QStringLiteral("folder/") : QStringLiteral("album/")) + newPhotoUuid();
    QJsonObject item;
    item[QStringLiteral("id")] = id;
    item[QStringLiteral("title")] = title;
    item[folder ? QStringLiteral("collections") : QStringLiteral("assets")] = QJsonArray();
    bool placed = false;
    // A std::function, because the lambda has to call itself. Arrays are passed by value, so each
    // level changes its own copy and returns it for the level above to store.
    std::function<QJsonArray(QJsonArray)> place = [&](QJsonArray items) {
        // Only the outermost call can get here: with an empty parent the item goes at the end of
        // the top level and no recursion follows.
        if (parentFolderId.isEmpty()) {
            items.append(item);
            placed = true;
            return items;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject entry = items[i].toObject();
            // Albums are passed over, so an album's identifier given as the parent matches nothing
            // and ends in the error below.
            if (!entry.value(QStringLiteral("id")).toString().startsWith(QLatin1String("folder/")))
                continue;
            QJsonArray inner = entry.value(QStringLiteral("collections")).toArray();
            if (entry.value(QStringLiteral("id")).toString() == parentFolderId) {
                inner.append(item);
                placed = true;
            } else {
                inner = place(inner);
            }
            // The copies must be put back at each level, or the new item would be lost on the way
            // up.
            entry[QStringLiteral("collections")] = inner;
            items[i] = entry;
            if (placed)
                break;
        }
        return items;
    };
    QJsonObject json = *albums;
    json[QStringLiteral("collections")] = place(json.value(QStringLiteral("collections")).toArray());
    // Nothing has been written yet, so an unknown folder leaves the file as it was.
    if (!placed)
        return fail(ErrorCode::fileReadNoSuchFile, QStringLiteral("There is no such folder in the photo library."));
    if (Result<void> written = writeJson(json); !written)
        return fail(written.error());
    reloadIndex();
    (void)m_stamp.write(false);
    return id;
}

Result<void> PhotoAlbums::addAssets(const QString &albumId, const QStringList &uuids)
{
    const Result<std::unique_ptr<PhotoWriteLock>> writeLock = m_index.openForWriting(false);
    if (!writeLock)
        return fail(writeLock.error());
    Result<QJsonObject> albums = readJson(m_root);
    if (!albums)
        return fail(albums.error());
    bool found = false;
    std::function<QJsonArray(QJsonArray)> add = [&](QJsonArray items) {
        for (qsizetype i = 0; i < items.size() && !found; ++i) {
            QJsonObject entry = items[i].toObject();
            const QString id = entry.value(QStringLiteral("id")).toString();
            // The prefix is tested too, so a folder's identifier never counts as an album, even on
            // an exact match.
            if (id == albumId && id.startsWith(QLatin1String("album/"))) {
                QJsonArray members = entry.value(QStringLiteral("assets")).toArray();
                // Checking against the growing list also drops repeats within the request: adding
                // A, B, A to an album that holds B gives B, A.
                for (const QString &uuid : uuids)
                    if (!members.contains(uuid))
                        members.append(uuid);
                entry[QStringLiteral("assets")] = members;
                found = true;
            } else if (id.startsWith(QLatin1String("folder/"))) {
                entry[QStringLiteral("collections")] = add(entry.value(QStringLiteral("collections")).toArray());
            }
            items[i] = entry;
        }
        return items;
    };
    QJsonObject json = *albums;
    json[QStringLiteral("collections")] = add(json.value(QStringLiteral("collections")).toArray());
    if (!found)
        return fail(ErrorCode::fileReadNoSuchFile, QStringLiteral("There is no such album in the photo library."));
    if (Result<void> written = writeJson(json); !written)
        return written;
    reloadIndex();
    (void)m_stamp.write(false);
    return {};
}
