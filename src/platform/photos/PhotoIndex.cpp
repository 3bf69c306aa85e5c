/*
 * Keeps a SQLite index of the library folder, whose asset.json files and albums.json remain the
 * source of truth. ensureOpen() checks the index once, brings it in line with the folder through
 * reconcile(), and builds a new one through rebuild() if any check fails. database() then gives
 * each thread a connection of its own, since Qt ties a connection to the thread that made it. The
 * shared m_epoch tells those threads when the index file may have been replaced: raising it makes
 * each reopen its connection at its next call. Changes to the folder or the index need the write
 * lock, which comes after the open lock.
 */
#include "platform/photos/PhotoIndex.h"

#include "platform/photos/PhotoAlbums.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoChangeStamp.h"
#include "platform/photos/PhotoCollection.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoLibraryErrors.h"
#include "platform/photos/PhotoWriteLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QVariant>

#include <cstdio>

namespace {

// Compared with the file's user_version on opening. A change to the tables needs a new number, so
// that indexes with the old layout fail the check and are rebuilt.
constexpr int schemaVersion = 1;

// Every index connection of one thread, closed and removed as the thread ends.
struct ThreadConnections {
    QHash<QString, int> epochs;  // connection name -> epoch it was opened at
    ~ThreadConnections()
    {
        // The inner block lets the handle go before removeDatabase(), since Qt expects no live
        // handle to a connection that is being removed.
        for (auto it = epochs.cbegin(); it != epochs.cend(); ++it) {
            {
                QSqlDatabase db = QSqlDatabase::database(it.key(), false);
                db.close();
            }
            QSqlDatabase::removeDatabase(it.key());
        }
    }
};
// Qt deletes the stored object when its thread ends, and that runs the destructor above on the
// thread that owns the connections.
QThreadStorage<ThreadConnections *> s_connections;

ThreadConnections &threadConnections()
{
    if (!s_connections.hasLocalData())
        s_connections.setLocalData(new ThreadConnections);
    return *s_connections.localData();
}

void dropConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Commas on both ends let a search for ",a," match a whole kind only: kinds a and ab become
// ",a,ab,". No kinds give an empty text.
QString kindsText(const QStringList &kinds)
{
    return kinds.isEmpty() ? QString() : QLatin1Char(',') + kinds.join(QLatin1Char(',')) + QLatin1Char(',');
}

const QString insertAssetStatement = QStringLiteral(
    "INSERT OR REPLACE INTO assets(uuid, media_type, creation, added, name, width, height, original_type, favorite,"
    " read_only, lens, kinds, version, record_size, record_mtime, record) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

// Runs the prepared insert for one asset whose record file has that stamp.
bool insertAsset(QSqlQuery &q, const PhotoAsset &asset, qint64 recordSize, qint64 recordTime)
{
    // The values are bound by position and must stay in the column order of insertAssetStatement.
    // A picture without a creation date is sorted by the date it was added.
    q.addBindValue(asset.uuid);
    q.addBindValue(int(asset.mediaType));
    q.addBindValue(photoReferenceSeconds(asset.creationDate.value_or(asset.addedDate)));
    q.addBindValue(photoReferenceSeconds(asset.addedDate));
    q.addBindValue(asset.originalName);
    q.addBindValue(asset.pixelWidth);
    q.addBindValue(asset.pixelHeight);
    q.addBindValue(asset.originalType);
    q.addBindValue(asset.favorite ? 1 : 0);
    q.addBindValue(asset.readOnly ? 1 : 0);
    q.addBindValue(asset.lensModel);
    q.addBindValue(kindsText(asset.kinds));
    q.addBindValue(asset.currentVersion);
    q.addBindValue(recordSize);
    q.addBindValue(recordTime);
    q.addBindValue(QString::fromUtf8(QJsonDocument(asset.toJson()).toJson(QJsonDocument::Compact)));
    return q.exec();
}

// Versions of an asset that its record does not name: left by a save back killed between
// keeping the edited picture and writing the record. The open runs under the write lock, so no
// commit is under way; still only those older than a minute go.
void removeOrphanVersions(const QString &folder, qint64 currentVersion)
{
    // The dot closes the number, so that keeping version 3 ("current-3.") does not also keep
    // "current-31.jpg". With version 0 there is no edit, and every "current-" file counts as a
    // leftover.
    const QString kept = QStringLiteral("current-%1.").arg(currentVersion);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    for (const PhotoFolderEntry &entry : photoFolderEntries(folder)) {
        if (entry.folder || !entry.name.startsWith(QLatin1String("current-"))
            || (currentVersion > 0 && entry.name.startsWith(kept)))
            continue;
        const QString path = folder + QLatin1Char('/') + entry.name;
        const PhotoFileStamp stamp = photoFileStamp(path);
        // Both times are in nanoseconds. A size of -1 marks something that is not a regular file,
        // which is left alone.
        if (stamp.size >= 0 && now - stamp.mtime > qint64(60) * 1000000000)
            QFile::remove(path);
    }
}

bool createSchema(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const char *statements[] = {
        "CREATE TABLE assets(uuid TEXT PRIMARY KEY, media_type INTEGER, creation REAL, added REAL, name TEXT,"
        " width INTEGER, height INTEGER, original_type TEXT, favorite INTEGER, read_only INTEGER, lens TEXT,"
        " kinds TEXT, version INTEGER, record_size INTEGER, record_mtime INTEGER, record TEXT)",
        "CREATE INDEX assets_by_creation ON assets(creation DESC, added DESC)",
        "CREATE TABLE collections(id TEXT PRIMARY KEY, parent TEXT, position INTEGER, kind INTEGER, title TEXT)",
        "CREATE TABLE members(collection TEXT, uuid TEXT, position INTEGER)",
        "CREATE INDEX members_by_collection ON members(collection)",
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)",
    };
    for (const char *statement : statements)
        if (!q.exec(QString::fromLatin1(statement)))
            return false;
    return q.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
}

} // namespace

PhotoIndex::PhotoIndex(QString root, QString connectionPrefix, PhotoChangeStamp &stamp, std::function<Result<void>()> makeRoot)
    : m_root(std::move(root)), m_connectionPrefix(std::move(connectionPrefix)), m_stamp(stamp), m_makeRoot(std::move(makeRoot))
{
}

// Closes the connection of the destroying thread only. Those of other threads belong to them and
// go when the threads end.
PhotoIndex::~PhotoIndex()
{
    ThreadConnections &connections = threadConnections();
    const QString name = threadConnectionName();
    if (connections.epochs.remove(name))
        dropConnection(name);
}

// The prefix followed by the thread id in hexadecimal: thread 255 gives the prefix and "-ff". Two
// threads alive at once thus never share a connection.
QString PhotoIndex::threadConnectionName() const
{
    return m_connectionPrefix + QStringLiteral("-") + QString::number(quintptr(QThread::currentThreadId()), 16);
}

// Makes the next open check and reconcile everything again. The block ends before ensureOpen()
// because that takes m_openMutex itself.
Result<void> PhotoIndex::reopen()
{
    {
        std::lock_guard lock(m_openMutex);
        m_opened = false;
    }
    return ensureOpen();
}

// Opens the index and hands the write lock to the caller, who keeps it for as long as the write
// lasts. The order matters: the folders come first because ensureOpen() fails without a root, and
// the lock comes last because ensureOpen() takes the write lock itself while it reconciles or
// rebuilds.
Result<std::unique_ptr<PhotoWriteLock>> PhotoIndex::openForWriting(bool makeFolders)
{
    if (makeFolders)
        if (Result<void> made = m_makeRoot(); !made)
            return fail(made.error());
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());
    auto lock = std::make_unique<PhotoWriteLock>(m_root);
    if (!lock->locked())
        return fail(photoWriteError(QStringLiteral("lock its folder")));
    return lock;
}

Result<void> PhotoIndex::ensureOpen()
{
    // Once open, no lock: reads inside a write (which holds the write lock) never take the
    // open lock after it.
    if (m_opened.load())
        return {};
    std::lock_guard lock(m_openMutex);
    // Another thread may have finished opening while this one waited for the lock.
    if (m_opened.load())
        return {};
    // Unlike the folders inside it, the root may be a link to a folder; isDir() follows it.
    if (!isRealFolder(m_root) && !QFileInfo(m_root).isDir())
        return fail(ErrorCode::fileReadNoSuchFile, QStringLiteral("There is no photo library yet."));
    if (Result<void> made = m_makeRoot(); !made)
        return made;

    const QString indexPath = m_root + QStringLiteral("/library.sqlite");
    const QString checkName = m_connectionPrefix + QStringLiteral("-check");
    bool sound = false;
    if (QFileInfo::exists(indexPath)) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName);
            db.setDatabaseName(indexPath);
            // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (db.open()) {
                QSqlQuery q(db);
                // The checks run from the file's integrity to its version to a readable assets
                // table, and the first failure skips the rest. Each finish() releases its
                // statement before the next one runs on the same query.
                sound = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() && q.value(0).toString() == QLatin1String("ok");
                q.finish();
                sound = sound && q.exec(QStringLiteral("PRAGMA user_version")) && q.next() && q.value(0).toInt() == schemaVersion;
                q.finish();
                sound = sound && q.exec(QStringLiteral("SELECT COUNT(*) FROM assets")) && q.next();
                q.finish();
                if (sound) {
                    // Held for this block only, so it is free again when rebuild() takes its own
                    // below.
                    PhotoWriteLock writeLock(m_root);
                    sound = writeLock.locked() && bool(reconcile(db));
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(checkName);
    }
    if (!sound) {
        if (Result<void> rebuilt = rebuild(); !rebuilt)
            return rebuilt;
    }
    if (const std::optional<PhotoChangeStamp::Stamp> stamp = m_stamp.read()) {
        m_stamp.setIndexId(stamp->index);
        m_stamp.setKnownGeneration(stamp->generation);
    }
    // Raised before m_opened is set, so a thread that passes the check without a lock already sees
    // the new epoch and drops a connection to an index that was replaced.
    m_epoch.fetch_add(1);
    m_opened = true;
    return {};
}

// Builds a complete index under a temporary name, then puts it in the place of the old one. Until
// the build has succeeded the old file is untouched, and a failed build removes only its own
// files. The write lock is held throughout, so no other writer changes the folder between the scan
// and the swap.
Result<void> PhotoIndex::rebuild()
{
    PhotoWriteLock writeLock(m_root);
    if (!writeLock.locked())
        return fail(photoWriteError(QStringLiteral("lock its folder")));
    const QString indexPath = m_root + QStringLiteral("/library.sqlite");
    // Lies in the same folder as the index, so the rename below stays within one file system and
    // takes effect in a single step.
    const QString newPath = m_root + QStringLiteral("/.library-") + newPhotoUuid() + QStringLiteral(".sqlite");
    const QString buildName = m_connectionPrefix + QStringLiteral("-rebuild");
    Result<void> outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), buildName);
        db.setDatabaseName(newPath);
        // The new file takes the index's place only once it is whole, and a failed build is
        // thrown away: it needs no journal to roll back with.
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=OFF")) || !createSchema(db)
            || !db.transaction()) {
            outcome = fail(photoIndexError(db.lastError()));
        } else {
            // Fills the empty tables: with no rows to compare against, every readable record is
            // inserted and the albums are loaded.
            outcome = reconcile(db);
            if (outcome && !db.commit())
                outcome = fail(photoIndexError(db.lastError()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(buildName);
    if (!outcome) {
        QFile::remove(newPath);
        QFile::remove(newPath + QStringLiteral("-journal"));
        return outcome;
    }
    // A leftover write-ahead log would be replayed onto the new file: it goes with the old one.
    QFile::remove(indexPath);
    QFile::remove(indexPath + QStringLiteral("-wal"));
    QFile::remove(indexPath + QStringLiteral("-shm"));
    QFile::remove(indexPath + QStringLiteral("-journal"));
    if (::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(indexPath).constData()) != 0) {
        QFile::remove(newPath);
        return fail(photoWriteError(QStringLiteral("rebuild its index")));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), buildName);
        db.setDatabaseName(indexPath);
        if (db.open()) {
            QSqlQuery q(db);
            // The journal mode is stored in the file, so later connections find it in write-ahead
            // mode, where readers go on while one connection writes.
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(buildName);
    m_rebuilds.fetch_add(1);
    return m_stamp.write(true);
}

// Brings the index in line with the folder, reading only the records whose size or time differs
// from the row. The caller must hold the write lock, because the first step deletes unfinished
// work, and without the lock that could be another writer's. If a step fails it returns with the
// transaction still open, and closing the connection, as ensureOpen() does next, rolls it back.
Result<void> PhotoIndex::reconcile(QSqlDatabase &db)
{
    const QString assets = m_root + QStringLiteral("/assets");
    const std::vector<PhotoFolderEntry> entries = photoFolderEntries(assets);
    // Leftovers of writers killed before their commit.
    for (const PhotoFolderEntry &entry : entries)
        if (entry.name.startsWith(QLatin1String(".incoming-")))
            removeTree(assets + QLatin1Char('/') + entry.name);
    for (const QString &name : QDir(m_root + QStringLiteral("/pending")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
        removeTree(m_root + QStringLiteral("/pending/") + name);

    // False when rebuild() has already begun a transaction, as SQLite does not nest them; the
    // commit is then left to rebuild().
    const bool ownTransaction = db.transaction();
    QSqlQuery q(db);
    // Starts with every indexed asset. Each one whose folder is met is taken out, so what remains
    // at the end has no folder any more.
    QHash<QString, std::pair<qint64, qint64>> rows;
    QHash<QString, qint64> versions;
    if (!q.exec(QStringLiteral("SELECT uuid, record_size, record_mtime, version FROM assets")))
        return fail(photoIndexError(q.lastError()));
    while (q.next()) {
        rows.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
        versions.insert(q.value(0).toString(), q.value(3).toLongLong());
    }
    q.finish();

    QSqlQuery insert(db);  // prepared once, on the first record that needs a row
    bool prepared = false;
    for (const PhotoFolderEntry &entry : entries) {
        const QString &name = entry.name;
        if (!entry.folder || !isPhotoUuid(name))
            continue;
        const QString folder = assets + QLatin1Char('/') + name;
        const PhotoFileStamp stamp = photoFileStamp(folder + QStringLiteral("/asset.json"));
        const auto row = rows.constFind(name);
        const bool known = row != rows.constEnd();
        // An unchanged stamp means the row still holds the record: a row with 812 bytes and the
        // file's time is kept unread, while a file of 840 bytes is read again. This keeps opening
        // a large library cheap.
        if (known && row->first == stamp.size && row->second == stamp.mtime) {
            rows.remove(name);
            removeOrphanVersions(folder, versions.value(name));
            continue;
        }
        rows.remove(name);
        const std::optional<PhotoAsset> asset = readPhotoRecord(folder);
        // The record must name the folder it lies in; otherwise a copied folder could replace the
        // row of another asset.
        if (!asset || asset->uuid != name)
            continue;
        removeOrphanVersions(folder, asset->currentVersion);
        if (!prepared && !(prepared = insert.prepare(insertAssetStatement)))
            return fail(photoIndexError(insert.lastError()));
        if (!insertAsset(insert, *asset, stamp.size, stamp.mtime))
            return fail(photoIndexError(insert.lastError()));
    }
    // Removes the rows of assets whose folders have gone.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        q.prepare(QStringLiteral("DELETE FROM assets WHERE uuid = ?"));
        q.addBindValue(it.key());
        if (!q.exec())
            return fail(photoIndexError(q.lastError()));
    }

    const PhotoFileStamp albums = photoFileStamp(m_root + QStringLiteral("/albums.json"));
    // Size and time joined as text: 300 bytes at time 5 give "300:5", and a missing file gives
    // "-1:-1". A new index has no such row, so the albums are loaded at least once.
    const QString albumsStamp = QStringLiteral("%1:%2").arg(albums.size).arg(albums.mtime);
    q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'albums'"));
    const QString known = q.next() ? q.value(0).toString() : QString();
    q.finish();
    if (known != albumsStamp) {
        if (Result<void> loaded = loadAlbums(db); !loaded)
            return loaded;
    }
    if (ownTransaction && !db.commit())
        return fail(photoIndexError(db.lastError()));
    return {};
}


// The stamp is read from the record file, so asset.json must be in place before this is called.
// With an earlier stamp the next reconcile() would find a difference and read the record again.
Result<void> PhotoIndex::upsertAsset(QSqlDatabase &db, const PhotoAsset &asset)
{
    const PhotoFileStamp stamp = photoFileStamp(m_root + QStringLiteral("/assets/") + asset.uuid + QStringLiteral("/asset.json"));
    QSqlQuery q(db);
    q.prepare(insertAssetStatement);
    if (!insertAsset(q, asset, stamp.size, stamp.mtime))
        return fail(photoIndexError(q.lastError()));
    return {};
}

// Replaces all collections and members with what albums.json holds. It starts no transaction of
// its own, so the caller's transaction is what keeps readers from seeing the emptied tables.
Result<void> PhotoIndex::loadAlbums(QSqlDatabase &db)
{
    Result<QJsonObject> albums = PhotoAlbums::readJson(m_root);
    if (!albums)
        return fail(albums.error());
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DELETE FROM collections")) || !q.exec(QStringLiteral("DELETE FROM members")))
        return fail(photoIndexError(q.lastError()));
    QSqlQuery insertCollection(db);
    insertCollection.prepare(QStringLiteral("INSERT OR IGNORE INTO collections(id, parent, position, kind, title) VALUES (?,?,?,?,?)"));
    QSqlQuery insertMember(db);
    insertMember.prepare(QStringLiteral("INSERT INTO members(collection, uuid, position) VALUES (?,?,?)"));
    bool ok = true;
    // Goes through the tree depth first, giving each collection its parent's id and its place
    // among its siblings. It is a std::function because the lambda has to call itself.
    std::function<void(const QJsonArray &, const QString &)> walk = [&](const QJsonArray &items, const QString &parent) {
        int position = 0;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString id = item.value(QStringLiteral("id")).toString();
            const bool folder = id.startsWith(QLatin1String("folder/"));
            // Takes only "folder/" or "album/" followed by a valid id. Anything else is skipped
            // without using up a position: an album, an unknown entry and a folder get 0, none and
            // 1.
            if (!(folder || id.startsWith(QLatin1String("album/"))) || !isPhotoUuid(QStringView(id).mid(id.indexOf(u'/') + 1)))
                continue;
            insertCollection.addBindValue(id);
            insertCollection.addBindValue(parent);
            insertCollection.addBindValue(position++);
            insertCollection.addBindValue(int(folder ? PhotoCollectionKind::folder : PhotoCollectionKind::album));
            insertCollection.addBindValue(item.value(QStringLiteral("title")).toString());
            ok = ok && insertCollection.exec();
            if (folder) {
                // A folder holds further collections and no assets of its own, so it descends and
                // skips the member loop.
                walk(item.value(QStringLiteral("collections")).toArray(), id);
                continue;
            }
            int member = 0;
            for (const QJsonValue &uuid : item.value(QStringLiteral("assets")).toArray()) {
                insertMember.addBindValue(id);
                insertMember.addBindValue(uuid.toString());
                insertMember.addBindValue(member++);
                ok = ok && insertMember.exec();
            }
        }
    };
    walk(albums->value(QStringLiteral("collections")).toArray(), QString());
    if (!ok)
        return fail(photoIndexError(insertCollection.lastError()));
    const PhotoFileStamp stamp = photoFileStamp(m_root + QStringLiteral("/albums.json"));
    // Recorded after the rows, so that reconcile() leaves the albums alone until the file's size
    // or time changes.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES ('albums', ?)"));
    q.addBindValue(QStringLiteral("%1:%2").arg(stamp.size).arg(stamp.mtime));
    if (!q.exec())
        return fail(photoIndexError(q.lastError()));
    return {};
}

// Gives the calling thread its own connection, opening the index first if needed. The handle is
// for use on this thread only and should not be kept, since a later call may drop the connection
// and open another under the same name.
Result<QSqlDatabase> PhotoIndex::database()
{
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());
    ThreadConnections &connections = threadConnections();
    const QString name = threadConnectionName();
    // Read before the connection is opened. If the epoch rises in between, the connection is noted
    // under the older number and the next call replaces it.
    const int epoch = m_epoch.load();
    if (auto it = connections.epochs.find(name); it != connections.epochs.end()) {
        if (it.value() == epoch) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            // A connection that is closed or from an earlier epoch is dropped below; the local
            // handle is out of scope by then, as removing it requires.
            if (db.isOpen())
                return db;
        }
        connections.epochs.erase(it);
        dropConnection(name);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_root + QStringLiteral("/library.sqlite"));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const Error error = photoIndexError(db.lastError());
        // Lets go of the handle before the name is removed. The error was copied above because it
        // is read from that handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return fail(error);
    }
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    connections.epochs.insert(name, epoch);
    return db;
}

// Takes up another index id, as happens after a rebuild elsewhere. An open connection would go on
// reading the deleted old file, so the epoch is raised and each thread reopens at its next
// database() call. Nothing is done before the first open, since ensureOpen() reads the id from the
// stamp itself, nor when the id is the one already known.
void PhotoIndex::follow(const QString &indexId)
{
    std::lock_guard lock(m_openMutex);
    if (m_opened && indexId != m_stamp.indexId()) {
        m_stamp.setIndexId(indexId);
        m_epoch.fetch_add(1);
    }
}
