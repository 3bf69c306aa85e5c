/*
 * Puts one object in front of the parts that store, index, fetch and edit the photos of a library
 * folder. Fetches and edits are passed to the part that does them, and a write that changed
 * something ends in announce, which emits changed on the main thread. Commits of other processes
 * come in another way: a watcher on the root calls rootChanged, which compares the stamp on disk
 * with the known generation, tells the index and emits the same signal. The root is made on demand
 * by makeRoot, handed to the index, the writer and the editing part as a callback.
 */
#include "platform/photos/PhotoLibrary.h"

#include "platform/Dispatch.h"
#include "platform/StandardFolders.h"
#include "platform/photos/PhotoAlbums.h"
#include "platform/photos/PhotoAssetWriter.h"
#include "platform/photos/PhotoChangeStamp.h"
#include "platform/photos/PhotoContentEditing.h"
#include "platform/photos/PhotoFetcher.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoIndex.h"
#include "platform/photos/PhotoLibraryErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

PhotoLibrary *s_shared = nullptr;
// Guards s_override, which tests set on one thread while workers ask for the status on others.
std::mutex s_overrideMutex;
std::optional<PhotoAuthorizationStatus> s_override;
std::atomic<int> s_libraryCount{0};

} // namespace

// The root is made absolute and clean once, so a later change of the working directory does not
// move the library: "/tmp/a/../b/" becomes "/tmp/b". The parts keep references to the ones made
// before them, so the stamp comes first, then the index. The header declares them in the same
// order, which destroys the stamp last; keep both orders alike.
PhotoLibrary::PhotoLibrary(QString root, QObject *parent)
    : QObject(parent), m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
{
    // Qt's connection names are shared by the whole process, so each library takes a number of its
    // own: "kolvane-photos-0" for the first, "kolvane-photos-1" for the second.
    const QString connectionPrefix = QStringLiteral("kolvane-photos-%1").arg(s_libraryCount.fetch_add(1));
    auto makeRoot = [this] { return this->makeRoot(); };
    m_stamp = std::make_unique<PhotoChangeStamp>(m_root);
    m_index = std::make_unique<PhotoIndex>(m_root, connectionPrefix, *m_stamp, makeRoot);
    // The fetcher asks through this callback, so an override set later counts too. Limited access
    // is enough to read; the other three states are not.
    m_fetcher = std::make_unique<PhotoFetcher>(m_root, *m_index, [this] {
        const PhotoAuthorizationStatus status = authorizationStatus(PhotoAccessLevel::readWrite);
        return status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited;
    });
    m_albums = std::make_unique<PhotoAlbums>(m_root, *m_index, *m_stamp);
    m_writer = std::make_unique<PhotoAssetWriter>(m_root, *m_index, *m_stamp, makeRoot);
    m_editing = std::make_unique<PhotoContentEditing>(*this, *m_index, *m_stamp, makeRoot);
    // A root that does not exist yet cannot be watched; makeRoot starts the watcher once it has
    // made the folder.
    if (QFileInfo(m_root).isDir())
        watch();
}

PhotoLibrary::~PhotoLibrary()
{
    // Without this, shared() would hand out a destroyed library. After it, shared() falls back to
    // the default one.
    if (s_shared == this)
        s_shared = nullptr;
}

PhotoLibrary &PhotoLibrary::shared()
{
    if (s_shared)
        return *s_shared;
    // Made on the first call that finds no replacement, and never deleted, so references to it
    // hold until the program ends.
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
        // The lock covers only the look at the override and is released before the file system is
        // asked.
        std::lock_guard lock(s_overrideMutex);
        if (s_override)
            return *s_override;
    }
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_root);
    // A missing root counts as authorized, because the first write makes it. Other failures, such
    // as a parent folder that may not be entered (EACCES), mean denied.
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? PhotoAuthorizationStatus::authorized : PhotoAuthorizationStatus::denied;
    // A folder needs all three rights: read to list it, write to add entries, and execute to reach
    // what is inside.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || ::access(native.constData(), R_OK | W_OK | X_OK) != 0)
        return PhotoAuthorizationStatus::denied;
    return PhotoAuthorizationStatus::authorized;
}

void PhotoLibrary::requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> completion) const
{
    // The worker keeps a plain pointer, so the library must live until the completion has run.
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

// The library's folder ---------------------------------------------------------------------

Result<void> PhotoLibrary::makeRoot() const
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_root);
    if (::stat(native.constData(), &st) != 0) {
        // Sets up the root only when stat fails on it; chmod then sets the mode exactly, whatever
        // the umask took away.
        if (!StandardFolders::makeOwnerOnlyPath(m_root))
            return fail(photoWriteError(QStringLiteral("make its folder")));
        ::chmod(native.constData(), 0700);
        // The watcher is made on the main thread, through the main queue the workers' hand-overs
        // use (a queued Qt call would pass the step through locks the thread sanitizer cannot see).
        Dispatch::toMain([library = QPointer<PhotoLibrary>(const_cast<PhotoLibrary *>(this))] {
            // The library may be gone by the time the main thread gets here; the QPointer is null
            // then and nothing is watched.
            if (library)
                library->watch();
        });
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's place is taken by a file."));
    }
    // Runs on every call, also for an existing root, so a subfolder that has been removed is made
    // again.
    for (const char *sub : {"assets", "pending"}) {
        const QString path = m_root + QLatin1Char('/') + QLatin1String(sub);
        const QByteArray subNative = QFile::encodeName(path);
        // EEXIST is no failure, since an earlier call or another process may have made the folder.
        // It also comes back when something other than a folder has the name, which is why the
        // path is checked next.
        if (::mkdir(subNative.constData(), 0700) != 0 && errno != EEXIST)
            return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's folder cannot be written."));
        if (!isRealFolder(path))
            return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The photo library's folder is damaged."));
    }
    return {};
}

Result<void> PhotoLibrary::openIndex()
{
    // Uses reopen and not ensureOpen, which does nothing once the index is open.
    return m_index->reopen();
}

int PhotoLibrary::rebuildCount() const
{
    return m_index->rebuildCount();
}

// Changes ----------------------------------------------------------------------------------

qint64 PhotoLibrary::generation() const
{
    return m_stamp->generation();
}

qint64 PhotoLibrary::knownGeneration() const
{
    return m_stamp->knownGeneration();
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
    // Called from the constructor and again after makeRoot has made the folder, so a second call
    // must not add a second watcher, which would report each change twice.
    if (m_watcher || !QFileInfo(m_root).isDir())
        return;
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(m_root);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { rootChanged(); });
}

void PhotoLibrary::rootChanged()
{
    const std::optional<PhotoChangeStamp::Stamp> stamp = m_stamp->read();
    // An unreadable stamp is passed over without touching the known generation, so the next change
    // in the root compares again.
    if (!stamp || stamp->generation == m_stamp->knownGeneration())
        return;  // the index's journal coming and going, or our own commit
    // The generation is noted and the index told before the signal goes out, so that observers who
    // fetch in their slot already get the connections of the new index file.
    m_stamp->setKnownGeneration(stamp->generation);
    m_index->follow(stamp->index);
    Q_EMIT changed();
}

// Fetches ------------------------------------------------------------------------------------

PhotoFetchResult PhotoLibrary::fetchAssets(const PhotoFetchOptions &options) const
{
    return m_fetcher->fetchAssets(options);
}

PhotoFetchResult PhotoLibrary::fetchAssets(const QString &collectionId, const PhotoFetchOptions &options) const
{
    return m_fetcher->fetchAssets(collectionId, options);
}

qsizetype PhotoLibrary::countAssets(const QString &collectionId, const PhotoFetchOptions &options) const
{
    return m_fetcher->countAssets(collectionId, options);
}

QList<qsizetype> PhotoLibrary::countAssets(const QStringList &collectionIds, const PhotoFetchOptions &options) const
{
    return m_fetcher->countAssets(collectionIds, options);
}

std::optional<PhotoAsset> PhotoLibrary::fetchAsset(const QString &localIdentifier) const
{
    return m_fetcher->fetchAsset(localIdentifier);
}

PhotoCollection PhotoLibrary::smartAlbum(PhotoSmartSubtype subtype) const
{
    return PhotoFetcher::smartAlbum(subtype);
}

QList<PhotoCollection> PhotoLibrary::topLevelUserCollections() const
{
    return m_fetcher->topLevelUserCollections();
}

std::optional<PhotoCollection> PhotoLibrary::fetchCollection(const QString &localIdentifier) const
{
    return m_fetcher->fetchCollection(localIdentifier);
}

// Files ----------------------------------------------------------------------------------------

Result<QString> PhotoLibrary::assetFolder(const PhotoAsset &asset) const
{
    // The UUID becomes part of a path, so its form is checked before it is joined to the root.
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
    // A recorded name that safePhotoFileName would alter is refused, not replaced by the altered
    // one, which could name a different file.
    if (name != asset.originalName || !isRealFolder(*folder + QStringLiteral("/original")))
        return fail(ErrorCode::fileReadNoSuchFile);
    const QString path = *folder + QStringLiteral("/original/") + name;
    if (!isRealFile(path))
        return fail(ErrorCode::fileReadNoSuchFile);
    return path;
}

Result<QString> PhotoLibrary::currentPath(const PhotoAsset &asset) const
{
    // Version 0 means there is no edit, so the original is the current file.
    if (asset.currentVersion <= 0)
        return originalPath(asset);
    Result<QString> folder = assetFolder(asset);
    if (!folder)
        return folder;
    const QString path = *folder + QLatin1Char('/') + asset.currentFileName();
    // If the edited version's file is missing, the original is given in its place; an error comes
    // back only if that cannot be found either.
    if (!isRealFile(path))
        return originalPath(asset);
    return path;
}

// Writes ---------------------------------------------------------------------------------------

Result<QString> PhotoLibrary::createAsset(const QByteArray &bytes, const PhotoCreationOptions &options)
{
    Result<QString> created = m_writer->createAsset(bytes, options);
    if (created)
        announce();
    return created;
}

Result<QString> PhotoLibrary::createAlbum(const QString &title, const QString &parentFolderId)
{
    // The first argument chooses the kind: false makes an album, true a folder.
    Result<QString> created = m_albums->addCollection(false, title, parentFolderId);
    if (created)
        announce();
    return created;
}

Result<QString> PhotoLibrary::createFolder(const QString &title, const QString &parentFolderId)
{
    Result<QString> created = m_albums->addCollection(true, title, parentFolderId);
    if (created)
        announce();
    return created;
}

Result<void> PhotoLibrary::addAssetsToAlbum(const QString &albumId, const QStringList &assetIds)
{
    // Opened here first so that an index failure is returned as such. fetchAsset can only answer
    // with nothing, which would turn it into "no such file".
    if (Result<void> open = m_index->ensureOpen(); !open)
        return open;
    QStringList uuids;
    for (const QString &id : assetIds) {
        // All identifiers are looked up before the album is touched, so a single unknown one fails
        // the whole call and adds nothing.
        if (!fetchAsset(id))
            return fail(ErrorCode::fileReadNoSuchFile);
        // Cuts off "asset/", which is 6 characters long: "asset/1B2C" gives "1B2C". The lookup
        // above has already turned away identifiers of another form.
        uuids.append(id.mid(6));
    }
    Result<void> added = m_albums->addAssets(albumId, uuids);
    if (added)
        announce();
    return added;
}

// Editing ------------------------------------------------------------------------------------------

bool PhotoLibrary::canEditContent(const PhotoAsset &asset) const
{
    return m_editing->canEditContent(asset);
}

Result<PhotoEditingInput> PhotoLibrary::contentEditingInput(const QString &assetId,
                                                           const std::function<bool(const PhotoAdjustmentData &)> &canHandle) const
{
    return m_editing->contentEditingInput(assetId, canHandle);
}

void PhotoLibrary::requestContentEditingInput(const QString &assetId, std::function<bool(const PhotoAdjustmentData &)> canHandle,
                                              std::function<void(Result<PhotoEditingInput>)> completion) const
{
    // Counted when asked, before the worker starts; direct calls of contentEditingInput are not
    // counted.
    m_inputRequests.fetch_add(1);
    const PhotoLibrary *self = this;
    Dispatch::async(Dispatch::Priority::userInitiated,
                    [self, assetId, canHandle = std::move(canHandle), completion = std::move(completion)] {
                        completion(self->contentEditingInput(assetId, canHandle));
                    });
}

Result<PhotoEditingOutput> PhotoLibrary::makeEditingOutput(const PhotoEditingInput &input) const
{
    return m_editing->makeEditingOutput(input);
}

void PhotoLibrary::performContentEdit(PhotoEditingOutput output, std::function<void(Result<void>)> completion)
{
    PhotoLibrary *self = this;
    // The output is moved into the job, so the caller need not keep it, but the library itself
    // must outlive the job. The commit announces the change before the completion is called.
    Dispatch::async(Dispatch::Priority::userInitiated, [self, output = std::move(output), completion = std::move(completion)] {
        completion(self->commitContentEdit(output));
    });
}

Result<void> PhotoLibrary::commitContentEdit(const PhotoEditingOutput &output)
{
    Result<void> committed = m_editing->commitContentEdit(output);
    if (committed)
        announce();
    return committed;
}

Result<void> PhotoLibrary::revertToOriginal(const QString &assetId)
{
    Result<bool> reverted = m_editing->revertToOriginal(assetId);
    if (!reverted)
        return fail(reverted.error());
    // False means that the call succeeded but nothing was reverted, so observers are not told of a
    // change.
    if (*reverted)
        announce();
    return {};
}
