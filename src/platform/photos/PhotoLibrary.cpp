#include "platform/photos/PhotoLibrary.h"

#include "platform/AtomicWrite.h"
#include "platform/Dispatch.h"
#include "platform/PlistValue.h"
#include "platform/StandardFolders.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/media/MediaAsset.h"
#include "platform/photos/PhotoFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QThreadStorage>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int schemaVersion = 1;

PhotoLibrary *s_shared = nullptr;
std::mutex s_overrideMutex;
std::optional<PhotoAuthorizationStatus> s_override;
std::atomic<int> s_libraryCount{0};
// Writes of one process go one at a time; the lock file orders them with other processes.
std::recursive_mutex s_writeMutex;

// Every index connection of one thread, closed and removed as the thread ends.
struct ThreadConnections {
    QHash<QString, int> epochs;  // connection name -> epoch it was opened at
    ~ThreadConnections()
    {
        for (auto it = epochs.cbegin(); it != epochs.cend(); ++it) {
            {
                QSqlDatabase db = QSqlDatabase::database(it.key(), false);
                db.close();
            }
            QSqlDatabase::removeDatabase(it.key());
        }
    }
};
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

Error sqlError(const QSqlError &error)
{
    return Error::make(ErrorCode::fileWriteUnknown,
                       QStringLiteral("The photo library's index could not be used (%1).").arg(error.text()));
}

Error writeError(const QString &what)
{
    return Error::make(ErrorCode::fileWriteUnknown, QStringLiteral("The photo library could not %1.").arg(what));
}

// The file's bytes, at most `limit` of them. The buffer is sized by the file, not the limit: an
// open reads every record, and a buffer of the limit's size each time costs more than the read.
QByteArray readAll(const QString &path, qint64 limit = qint64(16) << 20)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // One more byte than the size asks: a file grown since the stat is read on below.
        bytes.resize(qsizetype(std::min<qint64>(limit, qint64(st.st_size) + 1)));
        qsizetype used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (used >= limit)
                    break;
                bytes.resize(qsizetype(std::min<qint64>(limit, qint64(used) * 2 + 4096)));
            }
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            used += qsizetype(got);
        }
        bytes.truncate(used);
    }
    ::close(fd);
    return bytes;
}

struct FolderEntry {
    QString name;
    bool folder = false;  // a folder itself, not a link to one
};

// A folder's entries in the order the file system keeps them, without "." and "..". The kind
// comes with the listing where the file system gives it (else from lstat), so a large folder
// costs no call per entry.
std::vector<FolderEntry> folderEntries(const QString &path)
{
    std::vector<FolderEntry> entries;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({QFile::decodeName(name), folder});
    }
    ::closedir(dir);
    return entries;
}

struct FileStamp {
    qint64 size = -1;
    qint64 mtime = -1;  // nanoseconds
};

FileStamp fileStamp(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<PhotoAsset> readRecord(const QString &folder)
{
    const QByteArray bytes = readAll(folder + QStringLiteral("/asset.json"));
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    if (!json.isObject())
        return std::nullopt;
    return PhotoAsset::fromJson(json.object());
}

// The library's write lock: an exclusive lock on library.lock, which the system lets go of
// when its holder ends in any way (a killed writer never leaves the library locked).
class WriteLock {
public:
    explicit WriteLock(const QString &root) : m_guard(s_writeMutex)
    {
        // A write inside a write of the same thread holds the lock already.
        if (s_depth++ > 0) {
            m_locked = true;
            return;
        }
        m_fd = ::open(QFile::encodeName(root + QStringLiteral("/library.lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        for (int waited = 0; waited < 30000; waited += 10) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            ::usleep(10000);
        }
    }
    ~WriteLock()
    {
        --s_depth;
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool locked() const { return m_locked; }

private:
    std::lock_guard<std::recursive_mutex> m_guard;
    static thread_local int s_depth;
    int m_fd = -1;
    bool m_locked = false;
};
thread_local int WriteLock::s_depth = 0;

QString kindsText(const QStringList &kinds)
{
    return kinds.isEmpty() ? QString() : QLatin1Char(',') + kinds.join(QLatin1Char(',')) + QLatin1Char(',');
}

// EXIF facts of a new photo, read through the decoder route.
struct TakenFacts {
    std::optional<QDateTime> taken;
    QString lens;
};

TakenFacts takenFacts(const QByteArray &bytes)
{
    TakenFacts facts;
    const std::optional<ImageMetadata> metadata = readPictureMetadata(bytes);
    if (!metadata)
        return facts;
    for (const char *path : {"exif:DateTimeOriginal", "exif:DateTimeDigitized", "xmp:CreateDate"}) {
        if (const std::optional<MetadataTag> tag = metadata->tag(QString::fromLatin1(path)); tag && !tag->text.isEmpty()) {
            QDateTime date = QDateTime::fromString(tag->text, Qt::ISODateWithMs);
            if (!date.isValid())
                date = QDateTime::fromString(tag->text, Qt::ISODate);
            if (date.isValid()) {
                facts.taken = date;
                break;
            }
        }
    }
    for (const char *path : {"exifEX:LensModel", "aux:Lens"}) {
        if (const std::optional<MetadataTag> tag = metadata->tag(QString::fromLatin1(path)); tag && !tag->text.isEmpty()) {
            facts.lens = tag->text;
            break;
        }
    }
    return facts;
}

// HEIF files name their auxiliary images by URN; a depth map's ends in "depth".
bool heifHasDepth(const QByteArray &bytes)
{
    return bytes.contains("auxC") && (bytes.contains("auxiliary:depth") || bytes.contains("aux:depth"));
}

QString videoType(const QByteArray &bytes)
{
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return {};
    const QByteArray brand = bytes.mid(8, 4);
    if (brand.startsWith("heic") || brand.startsWith("heix") || brand.startsWith("mif1") || brand.startsWith("msf1")
        || brand.startsWith("avif") || brand.startsWith("heim") || brand.startsWith("heis"))
        return {};
    return brand == "qt  " ? QStringLiteral("com.apple.quicktime-movie") : QStringLiteral("public.mpeg-4");
}

} // namespace

struct PhotoLibrary::Stamp {
    QString library;
    qint64 generation = 0;
    QString index;
};

PhotoLibrary::PhotoLibrary(QString root, QObject *parent)
    : QObject(parent), m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath())),
      m_connectionPrefix(QStringLiteral("kolvane-photos-%1").arg(s_libraryCount.fetch_add(1)))
{
    if (QFileInfo(m_root).isDir())
        watch();
}

PhotoLibrary::~PhotoLibrary()
{
    if (s_shared == this)
        s_shared = nullptr;
    ThreadConnections &connections = threadConnections();
    const QString name = m_connectionPrefix + QStringLiteral("-") + QString::number(quintptr(QThread::currentThreadId()), 16);
    if (connections.epochs.remove(name))
        dropConnection(name);
}

PhotoLibrary &PhotoLibrary::shared()
{
    if (s_shared)
        return *s_shared;
    static PhotoLibrary *library = new PhotoLibrary(defaultRoot());
    return *library;
}

void PhotoLibrary::setShared(PhotoLibrary *library)
{
    s_shared = library;
}

QString PhotoLibrary::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Kolvane Library.photoslibrary");
}

// Access ---------------------------------------------------------------------------------

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus(PhotoAccessLevel) const
{
    {
        std::lock_guard lock(s_overrideMutex);
        if (s_override)
            return *s_override;
    }
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_root);
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? PhotoAuthorizationStatus::authorized : PhotoAuthorizationStatus::denied;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || ::access(native.constData(), R_OK | W_OK | X_OK) != 0)
        return PhotoAuthorizationStatus::denied;
    return PhotoAuthorizationStatus::authorized;
}

void PhotoLibrary::requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> completion) const
{
    const PhotoLibrary *self = this;
    Dispatch::async(Dispatch::Priority::userInitiated, [self, level, completion = std::move(completion)] {
        completion(self->authorizationStatus(level));
    });
}

void PhotoLibrary::setAuthorizationOverride(std::optional<PhotoAuthorizationStatus> status)
{
    std::lock_guard lock(s_overrideMutex);
    s_override = status;
}

bool PhotoLibrary::hasReadAccess(const PhotoFetchOptions &options) const
{
    if (options.ignoreAccess)
        return true;
    const PhotoAuthorizationStatus status = authorizationStatus(PhotoAccessLevel::readWrite);
    return status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited;
}

// The index ------------------------------------------------------------------------------

Result<void> PhotoLibrary::makeRoot() const
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_root);
    if (::stat(native.constData(), &st) != 0) {
        if (!StandardFolders::makeOwnerOnlyPath(m_root))
            return fail(writeError(QStringLiteral("make its folder")));
        ::chmod(native.constData(), 0700);
        // The watcher is made on the main thread, through the main queue the workers' hand-overs
        // use (a queued Qt call would pass the step through locks the thread sanitizer cannot see).
        Dispatch::toMain([library = QPointer<PhotoLibrary>(const_cast<PhotoLibrary *>(this))] {
            if (library)
                library->watch();
        });
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's place is taken by a file."));
    }
    for (const char *sub : {"assets", "pending"}) {
        const QString path = m_root + QLatin1Char('/') + QLatin1String(sub);
        const QByteArray subNative = QFile::encodeName(path);
        if (::mkdir(subNative.constData(), 0700) != 0 && errno != EEXIST)
            return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's folder cannot be written."));
        if (!isRealFolder(path))
            return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's folder is damaged."));
    }
    return {};
}

Result<void> PhotoLibrary::openIndex()
{
    {
        std::lock_guard lock(m_openMutex);
        m_opened = false;
    }
    return ensureOpen();
}

Result<void> PhotoLibrary::ensureOpen() const
{
    // Once open, no lock: reads inside a write (which holds the write lock) never take the
    // open lock after it.
    if (m_opened.load())
        return {};
    std::lock_guard lock(m_openMutex);
    if (m_opened.load())
        return {};
    if (!isRealFolder(m_root) && !QFileInfo(m_root).isDir())
        return fail(ErrorCode::fileReadNoSuchFile, QStringLiteral("There is no photo library yet."));
    if (Result<void> made = makeRoot(); !made)
        return made;

    const QString indexPath = m_root + QStringLiteral("/library.sqlite");
    const QString checkName = m_connectionPrefix + QStringLiteral("-check");
    bool sound = false;
    if (QFileInfo::exists(indexPath)) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName);
            db.setDatabaseName(indexPath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (db.open()) {
                QSqlQuery q(db);
                sound = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() && q.value(0).toString() == QLatin1String("ok");
                q.finish();
                sound = sound && q.exec(QStringLiteral("PRAGMA user_version")) && q.next() && q.value(0).toInt() == schemaVersion;
                q.finish();
                sound = sound && q.exec(QStringLiteral("SELECT COUNT(*) FROM assets")) && q.next();
                q.finish();
                if (sound) {
                    WriteLock writeLock(m_root);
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
    if (const std::optional<Stamp> stamp = readChanges()) {
        m_indexId = stamp->index;
        m_knownGeneration = stamp->generation;
    }
    m_epoch.fetch_add(1);
    m_opened = true;
    return {};
}

static bool createSchema(QSqlDatabase &db)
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

Result<void> PhotoLibrary::rebuild() const
{
    WriteLock writeLock(m_root);
    if (!writeLock.locked())
        return fail(writeError(QStringLiteral("lock its folder")));
    const QString indexPath = m_root + QStringLiteral("/library.sqlite");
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
            outcome = fail(sqlError(db.lastError()));
        } else {
            outcome = reconcile(db);
            if (outcome && !db.commit())
                outcome = fail(sqlError(db.lastError()));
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
        return fail(writeError(QStringLiteral("rebuild its index")));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), buildName);
        db.setDatabaseName(indexPath);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(buildName);
    m_rebuilds.fetch_add(1);
    return writeChanges(true);
}

namespace {

const QString insertAssetStatement = QStringLiteral(
    "INSERT OR REPLACE INTO assets(uuid, media_type, creation, added, name, width, height, original_type, favorite,"
    " read_only, lens, kinds, version, record_size, record_mtime, record) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

// Runs the prepared insert for one asset whose record file has that stamp.
bool insertAsset(QSqlQuery &q, const PhotoAsset &asset, qint64 recordSize, qint64 recordTime)
{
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

} // namespace

Result<void> PhotoLibrary::reconcile(QSqlDatabase &db) const
{
    const QString assets = m_root + QStringLiteral("/assets");
    const std::vector<FolderEntry> entries = folderEntries(assets);
    // Leftovers of writers killed before their commit.
    for (const FolderEntry &entry : entries)
        if (entry.name.startsWith(QLatin1String(".incoming-")))
            removeTree(assets + QLatin1Char('/') + entry.name);
    for (const QString &name : QDir(m_root + QStringLiteral("/pending")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
        removeTree(m_root + QStringLiteral("/pending/") + name);

    const bool ownTransaction = db.transaction();
    QSqlQuery q(db);
    QHash<QString, std::pair<qint64, qint64>> rows;
    if (!q.exec(QStringLiteral("SELECT uuid, record_size, record_mtime FROM assets")))
        return fail(sqlError(q.lastError()));
    while (q.next())
        rows.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
    q.finish();

    QSqlQuery insert(db);  // prepared once, on the first record that needs a row
    bool prepared = false;
    for (const FolderEntry &entry : entries) {
        const QString &name = entry.name;
        if (!entry.folder || !isPhotoUuid(name))
            continue;
        const QString folder = assets + QLatin1Char('/') + name;
        const FileStamp stamp = fileStamp(folder + QStringLiteral("/asset.json"));
        const auto row = rows.constFind(name);
        const bool known = row != rows.constEnd();
        if (known && row->first == stamp.size && row->second == stamp.mtime) {
            rows.remove(name);
            continue;
        }
        rows.remove(name);
        const std::optional<PhotoAsset> asset = readRecord(folder);
        if (!asset || asset->uuid != name)
            continue;
        if (!prepared && !(prepared = insert.prepare(insertAssetStatement)))
            return fail(sqlError(insert.lastError()));
        if (!insertAsset(insert, *asset, stamp.size, stamp.mtime))
            return fail(sqlError(insert.lastError()));
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        q.prepare(QStringLiteral("DELETE FROM assets WHERE uuid = ?"));
        q.addBindValue(it.key());
        if (!q.exec())
            return fail(sqlError(q.lastError()));
    }

    const FileStamp albums = fileStamp(m_root + QStringLiteral("/albums.json"));
    const QString albumsStamp = QStringLiteral("%1:%2").arg(albums.size).arg(albums.mtime);
    q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'albums'"));
    const QString known = q.next() ? q.value(0).toString() : QString();
    q.finish();
    if (known != albumsStamp) {
        if (Result<void> loaded = loadAlbums(db); !loaded)
            return loaded;
    }
    if (ownTransaction && !db.commit())
        return fail(sqlError(db.lastError()));
    return {};
}


Result<void> PhotoLibrary::upsertAsset(QSqlDatabase &db, const PhotoAsset &asset) const
{
    const FileStamp stamp = fileStamp(m_root + QStringLiteral("/assets/") + asset.uuid + QStringLiteral("/asset.json"));
    QSqlQuery q(db);
    q.prepare(insertAssetStatement);
    if (!insertAsset(q, asset, stamp.size, stamp.mtime))
        return fail(sqlError(q.lastError()));
    return {};
}

Result<QJsonObject> PhotoLibrary::readAlbumsJson() const
{
    const QString path = m_root + QStringLiteral("/albums.json");
    if (!QFileInfo::exists(path))
        return QJsonObject{};
    const QJsonDocument json = QJsonDocument::fromJson(readAll(path));
    if (!json.isObject())
        return QJsonObject{};
    return json.object();
}

Result<void> PhotoLibrary::writeAlbumsJson(const QJsonObject &json) const
{
    return writeFileAtomically(m_root + QStringLiteral("/albums.json"), QJsonDocument(json).toJson(QJsonDocument::Indented));
}

Result<void> PhotoLibrary::loadAlbums(QSqlDatabase &db) const
{
    Result<QJsonObject> albums = readAlbumsJson();
    if (!albums)
        return fail(albums.error());
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DELETE FROM collections")) || !q.exec(QStringLiteral("DELETE FROM members")))
        return fail(sqlError(q.lastError()));
    QSqlQuery insertCollection(db);
    insertCollection.prepare(QStringLiteral("INSERT OR IGNORE INTO collections(id, parent, position, kind, title) VALUES (?,?,?,?,?)"));
    QSqlQuery insertMember(db);
    insertMember.prepare(QStringLiteral("INSERT INTO members(collection, uuid, position) VALUES (?,?,?)"));
    bool ok = true;
    std::function<void(const QJsonArray &, const QString &)> walk = [&](const QJsonArray &items, const QString &parent) {
        int position = 0;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString id = item.value(QStringLiteral("id")).toString();
            const bool folder = id.startsWith(QLatin1String("folder/"));
            if (!(folder || id.startsWith(QLatin1String("album/"))) || !isPhotoUuid(QStringView(id).mid(id.indexOf(u'/') + 1)))
                continue;
            insertCollection.addBindValue(id);
            insertCollection.addBindValue(parent);
            insertCollection.addBindValue(position++);
            insertCollection.addBindValue(int(folder ? PhotoCollectionKind::folder : PhotoCollectionKind::album));
            insertCollection.addBindValue(item.value(QStringLiteral("title")).toString());
            ok = ok && insertCollection.exec();
            if (folder) {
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
        return fail(sqlError(insertCollection.lastError()));
    const FileStamp stamp = fileStamp(m_root + QStringLiteral("/albums.json"));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES ('albums', ?)"));
    q.addBindValue(QStringLiteral("%1:%2").arg(stamp.size).arg(stamp.mtime));
    if (!q.exec())
        return fail(sqlError(q.lastError()));
    return {};
}

Result<QSqlDatabase> PhotoLibrary::database() const
{
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());
    ThreadConnections &connections = threadConnections();
    const QString name = m_connectionPrefix + QStringLiteral("-") + QString::number(quintptr(QThread::currentThreadId()), 16);
    const int epoch = m_epoch.load();
    if (auto it = connections.epochs.find(name); it != connections.epochs.end()) {
        if (it.value() == epoch) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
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
        const Error error = sqlError(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return fail(error);
    }
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    connections.epochs.insert(name, epoch);
    return db;
}

// The generation stamp ---------------------------------------------------------------------

std::optional<PhotoLibrary::Stamp> PhotoLibrary::readChanges() const
{
    const QJsonDocument json = QJsonDocument::fromJson(readAll(m_root + QStringLiteral("/changes"), 4096));
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    return Stamp{object.value(QStringLiteral("library")).toString(),
                 qint64(object.value(QStringLiteral("generation")).toDouble()),
                 object.value(QStringLiteral("index")).toString()};
}

qint64 PhotoLibrary::generation() const
{
    const std::optional<Stamp> stamp = readChanges();
    return stamp ? stamp->generation : 0;
}

Result<void> PhotoLibrary::writeChanges(bool rebuiltIndex) const
{
    Stamp stamp = readChanges().value_or(Stamp{});
    if (stamp.library.isEmpty())
        stamp.library = newPhotoUuid();
    if (rebuiltIndex || stamp.index.isEmpty())
        stamp.index = newPhotoUuid();
    stamp.generation += 1;
    QJsonObject json;
    json[QStringLiteral("library")] = stamp.library;
    json[QStringLiteral("generation")] = double(stamp.generation);
    json[QStringLiteral("index")] = stamp.index;
    // Replaced by rename: the root's watcher sees only entries come and go.
    QSaveFile file(m_root + QStringLiteral("/changes"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        return fail(writeError(QStringLiteral("record the change")));
    m_knownGeneration = stamp.generation;
    m_indexId = stamp.index;
    return {};
}

void PhotoLibrary::announce()
{
    // On the main thread, through the main queue (see makeRoot).
    Dispatch::toMain([library = QPointer<PhotoLibrary>(this)] {
        if (library)
            Q_EMIT library->changed();
    });
}

void PhotoLibrary::watch()
{
    if (m_watcher || !QFileInfo(m_root).isDir())
        return;
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(m_root);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { rootChanged(); });
}

void PhotoLibrary::rootChanged()
{
    const std::optional<Stamp> stamp = readChanges();
    if (!stamp || stamp->generation == m_knownGeneration.load())
        return;  // the index's journal coming and going, or our own commit
    m_knownGeneration = stamp->generation;
    {
        std::lock_guard lock(m_openMutex);
        if (m_opened && stamp->index != m_indexId) {
            m_indexId = stamp->index;
            m_epoch.fetch_add(1);
        }
    }
    Q_EMIT changed();
}

// Fetches ------------------------------------------------------------------------------------

static QString mediaFilter(const PhotoFetchOptions &options)
{
    if (options.includeImages && options.includeVideos)
        return QStringLiteral("media_type IN (1, 2)");
    if (options.includeImages)
        return QStringLiteral("media_type = 1");
    if (options.includeVideos)
        return QStringLiteral("media_type = 2");
    return QStringLiteral("0");
}

PhotoFetchResult PhotoLibrary::query(const QString &where, const QList<QVariant> &values, const PhotoFetchOptions &options,
                                     const QString &) const
{
    if (!hasReadAccess(options))
        return {};
    Result<QSqlDatabase> db = database();
    if (!db)
        return {};
    QSqlQuery q(*db);
    q.setForwardOnly(true);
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

qsizetype PhotoLibrary::countQuery(const QString &where, const QList<QVariant> &values, const PhotoFetchOptions &options,
                                   const QString &) const
{
    if (!hasReadAccess(options))
        return 0;
    Result<QSqlDatabase> db = database();
    if (!db)
        return 0;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM assets WHERE %1%2")
                  .arg(mediaFilter(options), where.isEmpty() ? QString() : QStringLiteral(" AND (") + where + QLatin1Char(')')));
    for (const QVariant &value : values)
        q.addBindValue(value);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

bool PhotoLibrary::smartFilter(int subtype, QString &where, QList<QVariant> &values) const
{
    switch (PhotoSmartSubtype(subtype)) {
    case PhotoSmartSubtype::favorites: where = QStringLiteral("favorite = 1"); return true;
    case PhotoSmartSubtype::recentlyAdded:
        where = QStringLiteral("added >= ?");
        values = {photoReferenceSeconds(QDateTime::currentDateTimeUtc().addDays(-30))};
        return true;
    case PhotoSmartSubtype::screenshots: where = QStringLiteral("lower(name) LIKE 'screenshot%'"); return true;
    case PhotoSmartSubtype::selfies: where = QStringLiteral("instr(lower(lens), 'front') > 0"); return true;
    case PhotoSmartSubtype::panoramas:
        where = QStringLiteral("media_type = 1 AND width >= 2 * height AND width >= 3000");
        return true;
    case PhotoSmartSubtype::livePhotos: where = QStringLiteral("instr(kinds, ',live,') > 0"); return true;
    case PhotoSmartSubtype::depthEffect:
        where = QStringLiteral("original_type IN ('public.heic', 'public.heif') AND instr(kinds, ',depth,') > 0");
        return true;
    case PhotoSmartSubtype::bursts: where = QStringLiteral("instr(kinds, ',burst,') > 0"); return true;
    case PhotoSmartSubtype::videos: where = QStringLiteral("media_type = 2"); return true;
    }
    return false;
}

PhotoFetchResult PhotoLibrary::fetchAssets(const PhotoFetchOptions &options) const
{
    return query({}, {}, options);
}

static bool collectionFilter(const PhotoLibrary &library, const QString &id, QString &where, QList<QVariant> &values,
                             const std::function<bool(int, QString &, QList<QVariant> &)> &smart)
{
    if (id.startsWith(QLatin1String("smart/"))) {
        bool ok = false;
        const int subtype = id.mid(6).toInt(&ok);
        return ok && QString::number(subtype) == id.mid(6) && smart(subtype, where, values);
    }
    if (id.startsWith(QLatin1String("album/"))) {
        const std::optional<PhotoCollection> album = library.fetchCollection(id);
        if (!album || album->kind != PhotoCollectionKind::album)
            return false;
        where = QStringLiteral("uuid IN (SELECT uuid FROM members WHERE collection = ?)");
        values = {id};
        return true;
    }
    return false;
}

PhotoFetchResult PhotoLibrary::fetchAssets(const QString &collectionId, const PhotoFetchOptions &options) const
{
    QString where;
    QList<QVariant> values;
    if (!collectionFilter(*this, collectionId, where, values,
                          [this](int s, QString &w, QList<QVariant> &v) { return smartFilter(s, w, v); }))
        return {};
    return query(where, values, options);
}

qsizetype PhotoLibrary::countAssets(const QString &collectionId, const PhotoFetchOptions &options) const
{
    QString where;
    QList<QVariant> values;
    if (!collectionFilter(*this, collectionId, where, values,
                          [this](int s, QString &w, QList<QVariant> &v) { return smartFilter(s, w, v); }))
        return 0;
    return countQuery(where, values, options);
}

std::optional<PhotoAsset> PhotoLibrary::fetchAsset(const QString &localIdentifier) const
{
    if (!localIdentifier.startsWith(QLatin1String("asset/")) || !isPhotoUuid(QStringView(localIdentifier).mid(6)))
        return std::nullopt;
    Result<QSqlDatabase> db = database();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT uuid, record FROM assets WHERE uuid = ?"));
    q.addBindValue(localIdentifier.mid(6));
    if (!q.exec() || !q.next())
        return std::nullopt;
    const QString uuid = q.value(0).toString();
    const QJsonDocument json = QJsonDocument::fromJson(q.value(1).toString().toUtf8());
    std::optional<PhotoAsset> asset = json.isObject() ? PhotoAsset::fromJson(json.object()) : std::nullopt;
    // Paths are built from the index's own UUID only, and lead to real folders only.
    if (!asset || asset->uuid != uuid || !isRealFolder(m_root + QStringLiteral("/assets/") + uuid))
        return std::nullopt;
    return asset;
}

QList<qsizetype> PhotoLibrary::countAssets(const QStringList &collectionIds, const PhotoFetchOptions &options) const
{
    QList<qsizetype> counts(collectionIds.size(), 0);
    if (collectionIds.isEmpty() || !hasReadAccess(options))
        return counts;
    Result<QSqlDatabase> db = database();
    if (!db)
        return counts;
    // The whole library and the smart albums: one column each, every filter evaluated row by row
    // in a single scan (a COUNT per album would read the whole table every time). The user's
    // albums: one pass over their members, grouped.
    QStringList columns;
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
            if (!collectionFilter(*this, id, where, filterValues,
                                  [this](int s, QString &w, QList<QVariant> &v) { return smartFilter(s, w, v); }))
                continue;
            columnOf[i] = columns.size();
            columns.append(QStringLiteral("TOTAL(CASE WHEN (%1) THEN 1 ELSE 0 END)").arg(where));
            values.append(filterValues);
        } else if (const std::optional<PhotoCollection> album = fetchCollection(id);
                   album && album->kind == PhotoCollectionKind::album) {
            albums[id].append(i);
        }
    }
    if (!columns.isEmpty()) {
        QSqlQuery q(*db);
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

PhotoCollection PhotoLibrary::smartAlbum(PhotoSmartSubtype subtype) const
{
    PhotoCollection collection;
    collection.localIdentifier = QStringLiteral("smart/%1").arg(int(subtype));
    collection.kind = PhotoCollectionKind::smartAlbum;
    collection.title = photoSmartAlbumTitle(subtype);
    collection.smartSubtype = int(subtype);
    return collection;
}

QList<PhotoCollection> PhotoLibrary::topLevelUserCollections() const
{
    Result<QSqlDatabase> db = database();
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
        byParent[q.value(1).toString()].append(collection);
    }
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

std::optional<PhotoCollection> PhotoLibrary::fetchCollection(const QString &localIdentifier) const
{
    if (localIdentifier.startsWith(QLatin1String("smart/"))) {
        bool ok = false;
        const int subtype = localIdentifier.mid(6).toInt(&ok);
        if (!ok || photoSmartAlbumTitle(PhotoSmartSubtype(subtype)).isEmpty())
            return std::nullopt;
        return smartAlbum(PhotoSmartSubtype(subtype));
    }
    Result<QSqlDatabase> db = database();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT kind, title FROM collections WHERE id = ?"));
    q.addBindValue(localIdentifier);
    if (!q.exec() || !q.next())
        return std::nullopt;
    PhotoCollection collection;
    collection.localIdentifier = localIdentifier;
    collection.kind = PhotoCollectionKind(q.value(0).toInt());
    collection.title = q.value(1).toString();
    return collection;
}

// Files ----------------------------------------------------------------------------------------

Result<QString> PhotoLibrary::assetFolder(const PhotoAsset &asset) const
{
    if (!isPhotoUuid(asset.uuid))
        return fail(ErrorCode::fileReadNoSuchFile);
    const QString folder = m_root + QStringLiteral("/assets/") + asset.uuid;
    if (!isRealFolder(folder))
        return fail(ErrorCode::fileReadNoSuchFile);
    return folder;
}

Result<QString> PhotoLibrary::originalPath(const PhotoAsset &asset) const
{
    Result<QString> folder = assetFolder(asset);
    if (!folder)
        return folder;
    const QString name = safePhotoFileName(asset.originalName);
    if (name != asset.originalName || !isRealFolder(*folder + QStringLiteral("/original")))
        return fail(ErrorCode::fileReadNoSuchFile);
    const QString path = *folder + QStringLiteral("/original/") + name;
    if (!isRealFile(path))
        return fail(ErrorCode::fileReadNoSuchFile);
    return path;
}

Result<QString> PhotoLibrary::currentPath(const PhotoAsset &asset) const
{
    if (asset.currentVersion <= 0)
        return originalPath(asset);
    Result<QString> folder = assetFolder(asset);
    if (!folder)
        return folder;
    const QString path = *folder + QLatin1Char('/') + asset.currentFileName();
    if (!isRealFile(path))
        return originalPath(asset);
    return path;
}

// Writes ---------------------------------------------------------------------------------------

Result<PhotoAsset> PhotoLibrary::writeRecord(const PhotoAsset &asset) const
{
    const QString folder = m_root + QStringLiteral("/assets/") + asset.uuid;
    Result<void> written = writeFileAtomically(folder + QStringLiteral("/asset.json"),
                                               QJsonDocument(asset.toJson()).toJson(QJsonDocument::Indented));
    if (!written)
        return fail(written.error());
    return asset;
}

Result<QString> PhotoLibrary::createAsset(const QByteArray &bytes, const PhotoCreationOptions &options)
{
    if (Result<void> made = makeRoot(); !made)
        return fail(made.error());
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());

    PhotoAsset asset;
    asset.uuid = newPhotoUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    asset.addedDate = options.addedDate.value_or(now);
    asset.modificationDate = now;
    asset.favorite = options.favorite;
    asset.readOnly = options.readOnly;
    asset.kinds = options.kinds;
    asset.lensModel = options.lensModel;

    QString type = PictureType::identifierForBytes(bytes);
    if (type.isEmpty())
        type = videoType(bytes);
    if (type.isEmpty() && options.name && QFileInfo(*options.name).suffix().toLower() == QLatin1String("kvp"))
        type = PictureType::layerPackage();
    if (type.isEmpty())
        return fail(ErrorCode::fileReadCorrupt, QStringLiteral("The photo library takes only pictures and videos."));
    asset.originalType = type;
    const bool video = ContentType::fromIdentifier(type) && ContentType::fromIdentifier(type)->conformsTo(QStringLiteral("public.movie"));
    asset.mediaType = video ? PhotoMediaType::video : PhotoMediaType::image;
    if (!video && type != PictureType::layerPackage()) {
        if (const std::optional<PictureHeader> header = probePictureHeader(bytes, true)) {
            asset.pixelWidth = header->width.value_or(0);
            asset.pixelHeight = header->height.value_or(0);
        }
        const TakenFacts facts = takenFacts(bytes);
        asset.creationDate = facts.taken;
        if (asset.lensModel.isEmpty())
            asset.lensModel = facts.lens;
        if ((type == PictureType::heic() || type == PictureType::heif()) && heifHasDepth(bytes) && !asset.kinds.contains(QStringLiteral("depth")))
            asset.kinds.append(QStringLiteral("depth"));
    } else if (type == PictureType::layerPackage()) {
        // A package states its canvas size at the top of its property list; its thumbnails
        // fill by it.
        if (const Result<PlistValue> root = PlistValue::fromBinary(bytes); root && root->toDictionary()) {
            const PlistDictionary &package = *root->toDictionary();
            auto side = [&package](const QString &key) -> qint64 {
                const PlistValue *value = package.find(key);
                const std::int64_t read = value ? value->toInteger().value_or(0) : 0;
                return read >= 1 && read <= 30000 ? qint64(read) : 0;
            };
            const qint64 width = side(QStringLiteral("width"));
            const qint64 height = side(QStringLiteral("height"));
            if (width > 0 && height > 0) {
                asset.pixelWidth = width;
                asset.pixelHeight = height;
            }
        }
    }
    if (options.creationDate)
        asset.creationDate = options.creationDate;
    if (!asset.creationDate)
        asset.creationDate = now;

    QString name = options.name ? safePhotoFileName(*options.name) : QString();
    if (name.isEmpty())
        name = QStringLiteral("Photo %1.%2")
                   .arg(asset.creationDate->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")),
                        fileExtensionForType(type == PictureType::layerPackage() ? type : type));
    if (video && QFileInfo(name).suffix().isEmpty())
        name += type == QLatin1String("public.mpeg-4") ? QStringLiteral(".mp4") : QStringLiteral(".mov");
    asset.originalName = name;

    // Opened before the write lock is taken: opening takes the lock itself (repair, rebuild),
    // and the two are always taken in that order.
    if (Result<void> made = makeRoot(); !made)
        return fail(made.error());
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());
    WriteLock writeLock(m_root);
    if (!writeLock.locked())
        return fail(writeError(QStringLiteral("lock its folder")));
    const QString assets = m_root + QStringLiteral("/assets");
    const QString incoming = assets + QStringLiteral("/.incoming-") + asset.uuid;
    const QString final = assets + QLatin1Char('/') + asset.uuid;
    auto abandon = [&](const Error &error) -> Result<QString> {
        removeTree(incoming);
        return fail(error);
    };
    if (::mkdir(QFile::encodeName(incoming).constData(), 0700) != 0
        || ::mkdir(QFile::encodeName(incoming + QStringLiteral("/original")).constData(), 0700) != 0)
        return fail(writeError(QStringLiteral("make the photo's folder")));
    const QString original = incoming + QStringLiteral("/original/") + name;
    {
        QFile file(original);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
            return abandon(Error::make(ErrorCode::fileWriteUnknown, QStringLiteral("The photo could not be written.")));
        ::chmod(QFile::encodeName(original).constData(), 0444);
    }
    if (video) {
        MediaAsset media(original);
        Result<VideoSizeAndDuration> measured = blockingLoad<VideoSizeAndDuration>([&] { return media.loadSizeAndDuration(); });
        if (!measured)
            return abandon(measured.error());
        asset.pixelWidth = qint64(measured->width);
        asset.pixelHeight = qint64(measured->height);
        asset.duration = measured->duration;
    }
    if (Result<void> written = writeFileAtomically(incoming + QStringLiteral("/asset.json"),
                                                   QJsonDocument(asset.toJson()).toJson(QJsonDocument::Indented));
        !written)
        return abandon(written.error());
    ::chmod(QFile::encodeName(incoming + QStringLiteral("/original")).constData(), 0555);
    // The commit: the folder appears whole under its UUID.
    if (::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(final).constData()) != 0)
        return abandon(writeError(QStringLiteral("add the photo")));
    if (Result<QSqlDatabase> db = database(); db)
        (void)upsertAsset(*db, asset);  // a missed row is found by the next open
    (void)writeChanges(false);
    announce();
    return asset.localIdentifier();
}

Result<QString> PhotoLibrary::addCollection(bool folder, const QString &title, const QString &parentFolderId)
{
    if (Result<void> made = makeRoot(); !made)
        return fail(made.error());
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());
    WriteLock writeLock(m_root);
    if (!writeLock.locked())
        return fail(writeError(QStringLiteral("lock its folder")));
    Result<QJsonObject> albums = readAlbumsJson();
    if (!albums)
        return fail(albums.error());
    const QString id = (folder ? QStringLiteral("folder/") : QStringLiteral("album/")) + newPhotoUuid();
    QJsonObject item;
    item[QStringLiteral("id")] = id;
    item[QStringLiteral("title")] = title;
    item[folder ? QStringLiteral("collections") : QStringLiteral("assets")] = QJsonArray();
    bool placed = false;
    std::function<QJsonArray(QJsonArray)> place = [&](QJsonArray items) {
        if (parentFolderId.isEmpty()) {
            items.append(item);
            placed = true;
            return items;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject entry = items[i].toObject();
            if (!entry.value(QStringLiteral("id")).toString().startsWith(QLatin1String("folder/")))
                continue;
            QJsonArray inner = entry.value(QStringLiteral("collections")).toArray();
            if (entry.value(QStringLiteral("id")).toString() == parentFolderId) {
                inner.append(item);
                placed = true;
            } else {
                inner = place(inner);
            }
            entry[QStringLiteral("collections")] = inner;
            items[i] = entry;
            if (placed)
                break;
        }
        return items;
    };
    QJsonObject json = *albums;
    json[QStringLiteral("collections")] = place(json.value(QStringLiteral("collections")).toArray());
    if (!placed)
        return fail(ErrorCode::fileReadNoSuchFile, QStringLiteral("There is no such folder in the photo library."));
    if (Result<void> written = writeAlbumsJson(json); !written)
        return fail(written.error());
    if (Result<QSqlDatabase> db = database(); db) {
        db->transaction();
        (void)loadAlbums(*db);
        db->commit();
    }
    (void)writeChanges(false);
    announce();
    return id;
}

Result<QString> PhotoLibrary::createAlbum(const QString &title, const QString &parentFolderId)
{
    return addCollection(false, title, parentFolderId);
}

Result<QString> PhotoLibrary::createFolder(const QString &title, const QString &parentFolderId)
{
    return addCollection(true, title, parentFolderId);
}

Result<void> PhotoLibrary::addAssetsToAlbum(const QString &albumId, const QStringList &assetIds)
{
    if (Result<void> open = ensureOpen(); !open)
        return open;
    QStringList uuids;
    for (const QString &id : assetIds) {
        if (!fetchAsset(id))
            return fail(ErrorCode::fileReadNoSuchFile);
        uuids.append(id.mid(6));
    }
    WriteLock writeLock(m_root);
    if (!writeLock.locked())
        return fail(writeError(QStringLiteral("lock its folder")));
    Result<QJsonObject> albums = readAlbumsJson();
    if (!albums)
        return fail(albums.error());
    bool found = false;
    std::function<QJsonArray(QJsonArray)> add = [&](QJsonArray items) {
        for (qsizetype i = 0; i < items.size() && !found; ++i) {
            QJsonObject entry = items[i].toObject();
            const QString id = entry.value(QStringLiteral("id")).toString();
            if (id == albumId && id.startsWith(QLatin1String("album/"))) {
                QJsonArray members = entry.value(QStringLiteral("assets")).toArray();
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
    if (Result<void> written = writeAlbumsJson(json); !written)
        return written;
    if (Result<QSqlDatabase> db = database(); db) {
        db->transaction();
        (void)loadAlbums(*db);
        db->commit();
    }
    (void)writeChanges(false);
    announce();
    return {};
}

// Editing ------------------------------------------------------------------------------------------

bool PhotoLibrary::canEditContent(const PhotoAsset &asset) const
{
    if (asset.readOnly || asset.mediaType != PhotoMediaType::image)
        return false;
    Result<QString> folder = assetFolder(asset);
    return folder && ::access(QFile::encodeName(*folder).constData(), W_OK | X_OK) == 0;
}

namespace {

// An edit renders in the original's type when it is JPEG, HEIC or PNG, else as JPEG.
QString defaultRenderedType(const QString &type)
{
    return (type == PictureType::jpeg() || type == PictureType::heic() || type == PictureType::png()) ? type
                                                                                                      : PictureType::jpeg();
}

} // namespace

Result<PhotoEditingInput> PhotoLibrary::contentEditingInput(const QString &assetId,
                                                           const std::function<bool(const PhotoAdjustmentData &)> &canHandle) const
{
    const std::optional<PhotoAsset> asset = fetchAsset(assetId);
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    PhotoEditingInput input;
    input.assetId = assetId;
    input.mediaType = asset->mediaType;
    input.baseVersion = asset->currentVersion;
    Result<QString> path = (asset->adjustment && canHandle && canHandle(*asset->adjustment)) ? originalPath(*asset)
                                                                                             : currentPath(*asset);
    if (!path)
        return fail(path.error());
    const bool original = *path == originalPath(*asset).value_or(QString());
    input.fullSizeImagePath = *path;
    input.uniformTypeIdentifier = original ? asset->originalType : asset->currentType;
    input.pendingFolder = m_root + QStringLiteral("/pending");
    input.defaultRenderedContentType = defaultRenderedType(asset->originalType);
    if (original && asset->adjustment && canHandle && canHandle(*asset->adjustment))
        input.adjustmentData = asset->adjustment;
    return input;
}

void PhotoLibrary::requestContentEditingInput(const QString &assetId, std::function<bool(const PhotoAdjustmentData &)> canHandle,
                                              std::function<void(Result<PhotoEditingInput>)> completion) const
{
    m_inputRequests.fetch_add(1);
    const PhotoLibrary *self = this;
    Dispatch::async(Dispatch::Priority::userInitiated,
                    [self, assetId, canHandle = std::move(canHandle), completion = std::move(completion)] {
                        completion(self->contentEditingInput(assetId, canHandle));
                    });
}

Result<PhotoEditingOutput> PhotoLibrary::makeEditingOutput(const PhotoEditingInput &input) const
{
    const std::optional<PhotoAsset> asset = fetchAsset(input.assetId);
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (Result<void> made = makeRoot(); !made)
        return fail(made.error());
    PhotoEditingOutput output;
    output.assetId = input.assetId;
    output.baseVersion = input.baseVersion;
    output.pendingFolder = m_root + QStringLiteral("/pending");
    output.defaultRenderedContentType = defaultRenderedType(asset->originalType);
    return output;
}

Result<QString> PhotoEditingOutput::renderedContentPath(const QString &type)
{
    if (!flatWritableTypes().contains(type))
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The photo library does not keep pictures of that type."));
    if (!isRealFolder(pendingFolder))
        return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's folder is damaged."));
    renderedType = type;
    renderedPath = pendingFolder + QLatin1Char('/') + newPhotoUuid() + QLatin1Char('.') + fileExtensionForType(type);
    return renderedPath;
}

void PhotoLibrary::performContentEdit(PhotoEditingOutput output, std::function<void(Result<void>)> completion)
{
    PhotoLibrary *self = this;
    Dispatch::async(Dispatch::Priority::userInitiated, [self, output = std::move(output), completion = std::move(completion)] {
        completion(self->commitContentEdit(output));
    });
}

Result<void> PhotoLibrary::commitContentEdit(const PhotoEditingOutput &output)
{
    const QString rendered = output.renderedPath;
    auto refuse = [&](const QString &message) -> Result<void> {
        if (!rendered.isEmpty() && QFileInfo(rendered).absolutePath() == QDir::cleanPath(m_root + QStringLiteral("/pending")))
            QFile::remove(rendered);
        return fail(ErrorCode::fileWriteUnknown, message);
    };
    if (!output.adjustmentData)
        return refuse(QStringLiteral("The edit has no adjustment data."));
    if (rendered.isEmpty() || QFileInfo(rendered).absolutePath() != QDir::cleanPath(m_root + QStringLiteral("/pending"))
        || !isRealFile(rendered))
        return refuse(QStringLiteral("The edited picture was not rendered."));
    const QByteArray head = readAll(rendered, qint64(64) << 20);
    if (PictureType::identifierForBytes(head) != output.renderedType)
        return refuse(QStringLiteral("The edited picture is not of its type."));

    if (Result<void> open = ensureOpen(); !open)
        return refuse(open.error().message);
    WriteLock writeLock(m_root);
    if (!writeLock.locked())
        return refuse(QStringLiteral("The photo library could not lock its folder."));
    const std::optional<PhotoAsset> indexed = fetchAsset(output.assetId);
    if (!indexed)
        return fail(ErrorCode::fileReadNoSuchFile);
    Result<QString> folder = assetFolder(*indexed);
    std::optional<PhotoAsset> asset = folder ? readRecord(*folder) : std::nullopt;
    if (!asset || asset->uuid != indexed->uuid)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (!canEditContent(*asset))
        return refuse(QStringLiteral("Photos does not let this photo be changed."));

    const QString oldCurrent = asset->currentVersion > 0 ? *folder + QLatin1Char('/') + asset->currentFileName() : QString();
    PhotoAsset edited = *asset;
    edited.currentVersion = asset->currentVersion + 1;
    edited.currentType = output.renderedType;
    edited.adjustment = output.adjustmentData;
    edited.modificationDate = QDateTime::currentDateTimeUtc();
    if (const std::optional<PictureHeader> header = probePictureHeader(head, true)) {
        edited.pixelWidth = header->width.value_or(edited.pixelWidth);
        edited.pixelHeight = header->height.value_or(edited.pixelHeight);
    }
    const QString newCurrent = *folder + QLatin1Char('/') + edited.currentFileName();
    ::chmod(QFile::encodeName(rendered).constData(), 0600);
    if (::rename(QFile::encodeName(rendered).constData(), QFile::encodeName(newCurrent).constData()) != 0)
        return refuse(QStringLiteral("The photo library could not keep the edited picture."));
    if (Result<PhotoAsset> written = writeRecord(edited); !written) {
        QFile::remove(newCurrent);
        return fail(written.error());
    }
    if (Result<QSqlDatabase> db = database(); db)
        (void)upsertAsset(*db, edited);
    if (!oldCurrent.isEmpty() && oldCurrent != newCurrent)
        QFile::remove(oldCurrent);
    (void)writeChanges(false);
    announce();
    return {};
}

Result<void> PhotoLibrary::revertToOriginal(const QString &assetId)
{
    if (Result<void> open = ensureOpen(); !open)
        return fail(open.error());
    WriteLock writeLock(m_root);
    if (!writeLock.locked())
        return fail(writeError(QStringLiteral("lock its folder")));
    const std::optional<PhotoAsset> indexed = fetchAsset(assetId);
    if (!indexed)
        return fail(ErrorCode::fileReadNoSuchFile);
    Result<QString> folder = assetFolder(*indexed);
    std::optional<PhotoAsset> asset = folder ? readRecord(*folder) : std::nullopt;
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (!canEditContent(*asset))
        return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("Photos does not let this photo be changed."));
    if (asset->currentVersion == 0 && !asset->adjustment)
        return {};
    const QString oldCurrent = asset->currentVersion > 0 ? *folder + QLatin1Char('/') + asset->currentFileName() : QString();
    PhotoAsset reverted = *asset;
    reverted.currentVersion = 0;
    reverted.currentType.clear();
    reverted.adjustment.reset();
    reverted.modificationDate = QDateTime::currentDateTimeUtc();
    if (Result<QString> original = originalPath(reverted); original)
        if (const std::optional<PictureHeader> header = probePictureHeader(readAll(*original, qint64(1) << 30), true)) {
            reverted.pixelWidth = header->width.value_or(reverted.pixelWidth);
            reverted.pixelHeight = header->height.value_or(reverted.pixelHeight);
        }
    if (Result<PhotoAsset> written = writeRecord(reverted); !written)
        return fail(written.error());
    if (Result<QSqlDatabase> db = database(); db)
        (void)upsertAsset(*db, reverted);
    if (!oldCurrent.isEmpty())
        QFile::remove(oldCurrent);
    (void)writeChanges(false);
    announce();
    return {};
}
