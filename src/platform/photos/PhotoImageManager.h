#pragma once

#include "platform/CostCache.h"
#include "platform/Result.h"
#include "platform/photos/PhotoThumbnailStore.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PhotoLibrary;
struct PhotoAsset;

enum class PhotoContentMode { aspectFit = 0, aspectFill = 1 };
enum class PhotoDeliveryMode { opportunistic = 0, highQuality = 1, fast = 2 };

struct PhotoImageRequestOptions {
    PhotoDeliveryMode deliveryMode = PhotoDeliveryMode::opportunistic;
    // The handler runs on the calling thread before the request returns.
    bool synchronous = false;

    bool operator==(const PhotoImageRequestOptions &) const = default;
};

// The bytes of an asset's current version (its original while it has no edit) and their type.
struct PhotoImageData {
    QByteArray data;
    QString type;

    bool operator==(const PhotoImageData &) const = default;
};

// Pictures of the library's assets: their bytes, and thumbnails at a size, decoded through the
// program's decoder route on the manager's own threads, newest request first. Thumbnails are
// kept in a memory cache limited by cost and on disk (owner-only, 512 MB at most, the least
// recently used going first), keyed by asset, version, the version file's size and time, and
// pixel size, so a saved-over or edited picture is decoded afresh. Asynchronous results reach
// their handler on the main thread; a cancelled request delivers nothing more, nor does one
// whose asset moved to another version meanwhile, nor any once the manager is gone (destroy it
// on the main thread).
class PhotoImageManager {
public:
    using ImageHandler = std::function<void(const QImage &image, bool degraded)>;
    using DataHandler = std::function<void(Result<PhotoImageData>)>;
    // Makes the thumbnail of a file whose type the codec does not read (a layer package):
    // upright, its longer side at most `maxPixelSize`. Runs on the manager's threads.
    using ThumbnailMaker = std::function<Result<QImage>(const QString &path, int maxPixelSize)>;

    // `cacheFolder` empty: $XDG_CACHE_HOME/Kolvane/Photo Thumbnails.
    explicit PhotoImageManager(PhotoLibrary &library, QString cacheFolder = {});
    ~PhotoImageManager();
    PhotoImageManager(const PhotoImageManager &) = delete;
    PhotoImageManager &operator=(const PhotoImageManager &) = delete;

    // The manager of the shared library (PhotoLibrary::shared(), also after it was replaced).
    static PhotoImageManager &defaultManager();
    static QString defaultCacheFolder();

    // An image of the asset in pixels: aspect fill reaches the target with the shorter side,
    // fit within it; never larger than the picture. Opportunistic delivery first hands over a
    // smaller cached thumbnail (degraded) when there is one, then the final; high quality and
    // fast deliver once. A failure delivers a null image. Returns the request's id.
    int requestImage(const QString &assetId, QSize targetSize, PhotoContentMode mode,
                     const PhotoImageRequestOptions &options, ImageHandler handler);
    int requestImageData(const QString &assetId, const PhotoImageRequestOptions &options, DataHandler handler);
    void cancelImageRequest(int requestId);
    void stopCachingImagesForAllAssets();

    // Puts in the maker of one type's thumbnails, for every manager (an empty one takes it out).
    // The layers above the library, which read those types, put theirs in at start.
    static void setThumbnailMaker(const QString &type, ThumbnailMaker maker);

    // The longer side a request decodes at, for a picture of that size.
    static int thumbnailSide(QSize pixelSize, QSize targetSize, PhotoContentMode mode);

    // Tests: the thumbnails kept on disk.
    PhotoThumbnailStore &diskStore() { return m_store; }
    // Tests: pictures decoded so far; waits for the manager's threads.
    int decodeCount() const { return m_decodes.load(); }
    bool waitForDone(int ms = -1);

private:
    struct Key;
    QString cacheKey(const PhotoAsset &asset, const QString &path, int side) const;
    QImage cachedSmaller(const QString &prefix, int side);
    QImage thumbnail(const PhotoAsset &asset, const QString &path, int side);
    bool isCancelled(int id);
    void finish(int id);
    bool stillCurrent(const QString &assetId, int version) const;
    // Runs the job on the manager's threads, newest job first.
    void enqueue(int id, std::function<void()> job);
    void runJobs();

    PhotoLibrary &m_library;
    QString m_cacheFolder;
    PhotoThumbnailStore m_store;
    CostCache<QString, QImage> m_memory;
    std::mutex m_mutex;
    QSet<int> m_cancelled;
    QHash<QString, QSet<int>> m_sizes;  // asset/version prefix -> sides in the memory cache
    // The manager's own threads (std::thread, so the thread sanitizer sees every hand-over:
    // it cannot see the locking inside Qt's pool) and their jobs by request id, newest last.
    std::mutex m_jobsMutex;
    std::condition_variable m_jobsChanged;
    std::map<int, std::function<void()>> m_jobs;
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;  // last: they start once everything else is made
    // Alive while the manager is: a delivery queued on the main thread checks it before it
    // touches the manager, so a manager destroyed on the main thread meanwhile is never reached.
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
    std::atomic<int> m_nextId{1};
    std::atomic<int> m_decodes{0};
};
