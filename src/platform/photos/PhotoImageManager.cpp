/*
 * Serves pictures and thumbnails of library assets, one numbered request at a time. An
 * asynchronous request becomes a job in m_jobs; a worker thread takes the highest id first, looks
 * the asset up in the library, and gets its thumbnail from the memory cache, then the disk store,
 * then a fresh decode. The result travels to the main thread through Dispatch::toMain(), where
 * cancellation, the manager's lifetime and, for images, the asset's version are checked before the
 * handler runs. Two locks split the shared state: m_jobsMutex covers the queue and its counters,
 * m_mutex the cancelled ids and the cached sides.
 */
#include "platform/photos/PhotoImageManager.h"

#include "platform/Dispatch.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/media/MediaAsset.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QThread>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cmath>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Part of the cache key, so a version file rewritten in place no longer matches its old
// thumbnails. 1500 bytes with a time of 2 s and 5 ns give "1500-2000000005"; a path that lstat
// cannot examine gives "0-0".
QString versionStamp(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("0-0");
    return QStringLiteral("%1-%2").arg(qint64(st.st_size)).arg(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

// Guards the table of makers, which all managers share and read from their worker threads.
std::mutex s_makersMutex;

QHash<QString, PhotoImageManager::ThumbnailMaker> &thumbnailMakers()
{
    static QHash<QString, PhotoImageManager::ThumbnailMaker> makers;
    return makers;
}

// Returns a copy, so the maker itself runs after the lock is released and a slow one does not hold
// up setThumbnailMaker(). A type without a maker gives an empty function, which tests false.
PhotoImageManager::ThumbnailMaker thumbnailMaker(const QString &type)
{
    std::lock_guard lock(s_makersMutex);
    return thumbnailMakers().value(type);
}

} // namespace

void PhotoImageManager::setThumbnailMaker(const QString &type, ThumbnailMaker maker)
{
    std::lock_guard lock(s_makersMutex);
    if (maker)
        thumbnailMakers().insert(type, std::move(maker));
    else
        thumbnailMakers().remove(type);
}

PhotoImageManager::PhotoImageManager(PhotoLibrary &library, QString cacheFolder)
    : m_library(library), m_cacheFolder(cacheFolder.isEmpty() ? defaultCacheFolder() : std::move(cacheFolder)),
      m_store(m_cacheFolder), m_memory(qint64(256) << 20)
{
    // Half the cores, but at least two: 8 cores give 4 threads, 2 cores still give 2.
    const int threads = std::max(2, QThread::idealThreadCount() / 2);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { runJobs(); });
}

PhotoImageManager::~PhotoImageManager()
{
    // Deliveries already queued on the main thread find the manager gone and drop their result.
    m_life.reset();
    {
        // isCancelled() takes -1 as a cancellation of every id, so running jobs stop at their next
        // check.
        std::lock_guard lock(m_mutex);
        m_cancelled.insert(-1);
    }
    {
        std::lock_guard lock(m_jobsMutex);
        m_jobs.clear();
        m_stopping = true;
    }
    m_jobsChanged.notify_all();
    // A worker finishes the job it is in before it sees m_stopping. The threads have to be joined
    // here, while the caches and locks they use still exist.
    for (std::thread &thread : m_threads)
        thread.join();
}

void PhotoImageManager::runJobs()
{
    std::unique_lock lock(m_jobsMutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        // The map is ordered by id and ids rise with each request, so the last entry is the
        // newest: with 4, 7 and 9 queued, 9 runs first.
        auto newest = std::prev(m_jobs.end());
        std::function<void()> job = std::move(newest->second);
        m_jobs.erase(newest);
        // A job taken out of m_jobs is counted here until it ends; otherwise waitForDone() would
        // see an empty queue and report idle while work is still going on.
        ++m_running;
        lock.unlock();
        job();
        lock.lock();
        --m_running;
        m_jobsChanged.notify_all();
    }
}

// Waits until no job is queued or running; a negative time waits without limit. Returns false if
// the time ran out first. Deliveries already posted to the main thread are not counted, so
// handlers may still be due afterwards.
bool PhotoImageManager::waitForDone(int ms)
{
    std::unique_lock lock(m_jobsMutex);
    auto idle = [this] { return m_jobs.empty() && m_running == 0; };
    if (ms < 0) {
        m_jobsChanged.wait(lock, idle);
        return true;
    }
    return m_jobsChanged.wait_for(lock, std::chrono::milliseconds(ms), idle);
}

PhotoImageManager &PhotoImageManager::defaultManager()
{
    // Follows the shared library when a test puts another in its place. A replaced manager is
    // kept: a request of it may still be running.
    static std::mutex mutex;
    static PhotoImageManager *manager = nullptr;
    std::lock_guard lock(mutex);
    PhotoLibrary &library = PhotoLibrary::shared();
    if (!manager || &manager->m_library != &library)
        manager = new PhotoImageManager(library);
    return *manager;
}

QString PhotoImageManager::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kolvane/Photo Thumbnails");
}

// Scales the longer side by the ratio the mode asks for and rounds up. A 4000x3000 picture for a
// 400x400 target has ratios 0.1 and 0.1333: fit takes 0.1 and gives 400, fill takes 0.1333 and
// gives 534, which leaves the shorter side at about 400. With an empty size on either part there
// is no ratio, and the target's longer side is used, at least 1.
int PhotoImageManager::thumbnailSide(QSize pixelSize, QSize targetSize, PhotoContentMode mode)
{
    const int longer = std::max(pixelSize.width(), pixelSize.height());
    if (pixelSize.isEmpty() || targetSize.isEmpty())
        return std::max(1, std::max(targetSize.width(), targetSize.height()));
    const double sx = double(targetSize.width()) / pixelSize.width();
    const double sy = double(targetSize.height()) / pixelSize.height();
    const double scale = mode == PhotoContentMode::aspectFill ? std::max(sx, sy) : std::min(sx, sy);
    // The tiny subtraction keeps a floating-point excess from rounding an exact 400 up to 401; the
    // upper bound keeps the picture from being enlarged.
    return std::clamp(int(std::ceil(longer * scale - 1e-9)), 1, longer);
}

// The side comes last on purpose: callers cut the key at its last "-" to get the prefix that all
// sizes of the same version file share.
QString PhotoImageManager::cacheKey(const PhotoAsset &asset, const QString &path, int side) const
{
    return QStringLiteral("%1-v%2-%3-%4").arg(asset.uuid).arg(asset.currentVersion).arg(versionStamp(path)).arg(side);
}

// Finds the largest cached thumbnail below the wanted side: with 100, 200 and 800 recorded and 534
// wanted, 200 is tried first, then 100. m_sizes may still list a side that the memory cache has
// dropped, so a miss moves on to the next one. A null image means there is none.
QImage PhotoImageManager::cachedSmaller(const QString &prefix, int side)
{
    QList<int> sides;
    {
        std::lock_guard lock(m_mutex);
        sides = m_sizes.value(prefix).values();
    }
    std::sort(sides.begin(), sides.end(), std::greater<>());
    for (int smaller : sides)
        if (smaller < side)
            if (std::optional<QImage> image = m_memory.object(prefix + QStringLiteral("-%1").arg(smaller)))
                return *image;
    return {};
}

// Tries memory, then disk, then makes the picture anew. A stored thumbnail that does not decode is
// made again and written over. A failure returns a null image and caches nothing, so a later
// request tries again.
QImage PhotoImageManager::thumbnail(const PhotoAsset &asset, const QString &path, int side)
{
    const QString key = cacheKey(asset, path, side);
    if (std::optional<QImage> cached = m_memory.object(key))
        return *cached;
    QImage image;
    if (const QByteArray stored = m_store.read(key); !stored.isEmpty()) {
        if (Result<QImage> decoded = decodeThumbnail(stored, side); decoded)
            image = *decoded;
    }
    if (image.isNull()) {
        m_decodes.fetch_add(1);
        if (asset.mediaType == PhotoMediaType::video) {
            MediaAsset media(path);
            Result<QImage> poster = blockingLoad<QImage>([&] { return media.posterImage(); });
            if (poster && !poster->isNull()) {
                // A poster is only ever scaled down; one already within the side is kept as it is.
                image = std::max(poster->width(), poster->height()) > side
                            ? poster->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : *poster;
            }
        } else if (const ThumbnailMaker maker = thumbnailMaker(asset.currentVersion > 0 ? asset.currentType : asset.originalType)) {
            if (Result<QImage> made = maker(path, side); made && !made->isNull())
                image = *made;
        } else if (Result<QImage> decoded = decodeThumbnail(readFile(path), side); decoded) {
            image = *decoded;
        }
        if (image.isNull())
            return {};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG"))
            m_store.write(key, png);
    }
    // The cost is the decoded size in bytes, counted against the 256 MB given to the cache in the
    // constructor.
    m_memory.insert(key, image, qint64(image.sizeInBytes()));
    const QString prefix = key.left(key.lastIndexOf(u'-'));
    std::lock_guard lock(m_mutex);
    m_sizes[prefix].insert(side);
    return image;
}

bool PhotoImageManager::isCancelled(int id)
{
    std::lock_guard lock(m_mutex);
    return m_cancelled.contains(id) || m_cancelled.contains(-1);
}

// Forgets a cancellation once the request has ended. It runs after the handler, so a cancel made
// from inside the handler is cleared too.
void PhotoImageManager::finish(int id)
{
    std::lock_guard lock(m_mutex);
    m_cancelled.remove(id);
}

bool PhotoImageManager::stillCurrent(const QString &assetId, int version) const
{
    const std::optional<PhotoAsset> asset = m_library.fetchAsset(assetId);
    return asset && asset->currentVersion == version;
}

int PhotoImageManager::requestImage(const QString &assetId, QSize targetSize, PhotoContentMode mode,
                                    const PhotoImageRequestOptions &options, ImageHandler handler)
{
    // Ids start at 1 and are also the queue's order, so they must keep rising.
    const int id = m_nextId.fetch_add(1);
    // Held by the queued job and by its deliveries, so a stale result can run the request again.
    auto work = std::make_shared<std::function<void(bool)>>();
    *work = [this, id, assetId, targetSize, mode, options, handler, self = std::weak_ptr<std::function<void(bool)>>(work)](bool onMain) {
        // What the library had committed when the record was read: while it stays the same, the
        // version read is still current and the main thread need not ask the index again.
        const qint64 generation = m_library.knownGeneration();
        auto deliver = [&](const QImage &image, bool degraded, int version) {
            if (onMain) {
                handler(image, degraded);
                return;
            }
            // The function holds only a weak pointer to itself, as a strong one would be a cycle
            // that is never freed. The queued delivery takes a strong one, so the work outlives
            // its job until the main thread has looked at the result.
            Dispatch::toMain([this, life = std::weak_ptr<const int>(m_life), id, handler, image, degraded, assetId, version,
                              generation, again = self.lock()] {
                if (life.expired() || isCancelled(id))
                    return;
                // Asking the library is needed only if something was committed since the record
                // was read. A null image skips the check, so a failure is reported as it is.
                if (!image.isNull() && m_library.knownGeneration() != generation && !stillCurrent(assetId, version)) {
                    // The picture moved on (a save back) while this one was made: the final
                    // delivery asks again for the new version, so the request still ends.
                    if (!degraded && again)
                        enqueue(id, [again] { (*again)(false); });
                    return;
                }
                handler(image, degraded);
                if (!degraded)
                    finish(id);
            });
        };
        if (isCancelled(id))
            return;
        const std::optional<PhotoAsset> asset = m_library.fetchAsset(assetId);
        Result<QString> path = asset ? m_library.currentPath(*asset) : Result<QString>(fail(ErrorCode::fileReadNoSuchFile));
        if (!asset || !path) {
            deliver(QImage(), false, 0);
            return;
        }
        const int side = thumbnailSide(QSize(int(asset->pixelWidth), int(asset->pixelHeight)), targetSize, mode);
        const QString key = cacheKey(*asset, *path, side);
        // A first, smaller picture is worth sending only when the exact size is not in memory;
        // otherwise the final follows at once.
        if (options.deliveryMode == PhotoDeliveryMode::opportunistic && !m_memory.contains(key)) {
            const QImage smaller = cachedSmaller(key.left(key.lastIndexOf(u'-')), side);
            if (!smaller.isNull())
                deliver(smaller, true, asset->currentVersion);
        }
        if (isCancelled(id))
            return;
        deliver(thumbnail(*asset, *path, side), false, asset->currentVersion);
    };
    // Runs on the caller's thread and calls the handler directly. With opportunistic delivery the
    // handler may be called twice before this returns, the degraded image first.
    if (options.synchronous) {
        (*work)(true);
        return id;
    }
    enqueue(id, [work] { (*work)(false); });
    return id;
}

int PhotoImageManager::requestImageData(const QString &assetId, const PhotoImageRequestOptions &options, DataHandler handler)
{
    const int id = m_nextId.fetch_add(1);
    auto work = [this, id, assetId, handler](bool onMain) {
        if (isCancelled(id))
            return;
        Result<PhotoImageData> result = fail(ErrorCode::fileReadNoSuchFile);
        if (const std::optional<PhotoAsset> asset = m_library.fetchAsset(assetId)) {
            if (Result<QString> path = m_library.currentPath(*asset); path) {
                QFile file(*path);
                if (file.open(QIODevice::ReadOnly)) {
                    // The library may hand back the original's path even for an edited asset. The
                    // type then has to be the original's too, so it is chosen by the path actually
                    // read and not by the version number alone.
                    const bool current = asset->currentVersion > 0 && !path->endsWith(QStringLiteral("/original/") + asset->originalName);
                    result = PhotoImageData{file.readAll(), current ? asset->currentType : asset->originalType};
                } else {
                    result = fail(ErrorCode::fileReadNoPermission, QStringLiteral("The photo could not be read."));
                }
            }
        }
        if (onMain) {
            handler(result);
            return;
        }
        Dispatch::toMain([this, life = std::weak_ptr<const int>(m_life), id, handler, result] {
            if (life.expired() || isCancelled(id))
                return;
            handler(result);
            finish(id);
        });
    };
    if (options.synchronous) {
        work(true);
        return id;
    }
    enqueue(id, [work] { work(false); });
    return id;
}

// A stale request comes back under its old id, so it queues behind newer ones. Its earlier job was
// erased before it ran, which leaves the id free for emplace().
void PhotoImageManager::enqueue(int id, std::function<void()> job)
{
    {
        std::lock_guard lock(m_jobsMutex);
        m_jobs.emplace(id, std::move(job));
    }
    m_jobsChanged.notify_one();
}

void PhotoImageManager::cancelImageRequest(int requestId)
{
    std::lock_guard lock(m_mutex);
    // Ids of zero and below are ignored, which keeps a caller from setting the -1 that cancels
    // everything.
    if (requestId > 0)
        m_cancelled.insert(requestId);
}

// Empties memory only. Thumbnails on disk stay, so the next request can decode the small stored
// PNG instead of the whole picture.
void PhotoImageManager::stopCachingImagesForAllAssets()
{
    m_memory.clear();
    std::lock_guard lock(m_mutex);
    m_sizes.clear();
}
