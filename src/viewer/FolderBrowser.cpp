#include "viewer/FolderBrowser.h"

#include "files/AudiovisualTypes.h"
#include "files/PhotosLibrary.h"
#include "model/BackgroundRelease.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/DecodeCancel.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/photos/PhotoLibrary.h"
#include "viewer/FileNameOrder.h"
#include "viewer/StandardizedFileURL.h"
#include "viewer/VideoFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>

#include <dirent.h>

// One queued picture load. The browser and the task share it: the browser cancels it, the task
// says when it has begun reading and marks it finished once its result has been handed over
// (or it did nothing).
struct FolderBrowser::Load {
    Load(QUrl u, int s) : url(std::move(u)), session(s) {}
    const QUrl url;
    const int session;  // a result of another session is dropped when it arrives
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // A target's load: cancelling it calls off its decode too. None for a read-ahead.
    std::shared_ptr<DecodeCancel> decodeCancel;
    // Main thread: its result has arrived (a first look after it is stale).
    bool arrived = false;

    // Its result is still to come: queued and not cancelled, or already reading (a read-ahead
    // that has begun runs to its end, cancelled or not; a target's is called off).
    bool isLive() const { return !finished && (!cancelled || (started && !decodeCancel)); }
    void cancel()
    {
        cancelled = true;
        if (decodeCancel)
            decodeCancel->cancel();
    }
};

namespace {

// Pictures of more pixels than this, over all their images, are loaded only when shown.
constexpr qint64 readAheadPixelLimit = 60'000'000;

// The start of a file read for its headers; a format whose headers may lie further on reads
// the whole file.
constexpr qint64 headerBytes = 256 * 1024;

const QString rawImage = QStringLiteral("public.camera-raw-image");
const QString image = QStringLiteral("public.image");

QString folderName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// What opening the folder for reading says, in the words the file manager uses.
Error listingError(int error, const QString &path)
{
    const QString name = folderName(path);
    switch (error) {
    case EACCES:
    case EPERM:
        return Error::make(ErrorCode::fileReadNoPermission,
                           QStringLiteral("The folder “%1” couldn’t be opened because you don’t have permission to view it.").arg(name));
    case ENOENT:
    case ENOTDIR:
        return Error::make(ErrorCode::fileReadNoSuchFile,
                           QStringLiteral("The folder “%1” couldn’t be opened because there is no such folder.").arg(name));
    default:
        return Error::make(ErrorCode::fileReadUnknown,
                           QStringLiteral("The folder “%1” couldn’t be opened: %2.").arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool isViewable(const QFileInfo &info, bool includeVideos)
{
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("kvp"), Qt::CaseInsensitive) == 0)
        return true;
    const std::optional<ContentType> type = contentTypeForExtension(suffix);
    if (!type)
        return false;
    if (FolderBrowser::readableTypes().contains(type->identifier) && type->conformsTo(image))
        return true;
    if (type->conformsTo(rawImage))
        return true;
    return includeVideos && isPlayableVideoType(type);
}

// Every browser's queues, for waiting on them at quit. Never destroyed: a queue's last task may
// end during the program's exit.
struct WorkQueues {
    std::mutex mutex;
    std::vector<std::weak_ptr<SerialQueue>> queues;
};

WorkQueues &workQueues()
{
    static WorkQueues *const all = new WorkQueues;
    return *all;
}

std::shared_ptr<SerialQueue> registered(std::shared_ptr<SerialQueue> queue)
{
    WorkQueues &all = workQueues();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.queues, [](const std::weak_ptr<SerialQueue> &q) { return q.expired(); });
    all.queues.push_back(queue);
    return queue;
}

// A date that stands for an album, whose contents say when they changed through other means.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

FolderBrowser::FolderBrowser(ToolSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings ? settings : ToolSettings::shared()), m_opener(&PictureFile::open)
{
}

FolderBrowser::~FolderBrowser()
{
    // Queued loads do nothing once cancelled; a load already running ends by itself, and the
    // queues with it.
    cancelLoads([](const Load &) { return true; });
}

void FolderBrowser::setOpener(Opener opener)
{
    if (!opener) {
        m_opener = &PictureFile::open;
        return;
    }
    m_opener = [opener = std::move(opener)](const QUrl &url, const PictureFile::LookSink &) { return opener(url); };
}

void FolderBrowser::setOpener(LookOpener opener)
{
    m_opener = opener ? std::move(opener) : LookOpener(&PictureFile::open);
}

std::shared_ptr<SerialQueue> FolderBrowser::listingQueue()
{
    if (!m_listing)
        m_listing = registered(std::make_shared<SerialQueue>(QStringLiteral("Kolvane.folder"), Dispatch::Priority::userInitiated));
    return m_listing;
}

std::shared_ptr<SerialQueue> FolderBrowser::loadingQueue()
{
    if (!m_loading)
        m_loading =
            registered(std::make_shared<SerialQueue>(QStringLiteral("Kolvane.folder-load"), Dispatch::Priority::userInitiated));
    return m_loading;
}

bool FolderBrowser::waitUntilIdle(int timeoutMs)
{
    // The listing queue hands results only to the main thread, so waiting here cannot block it.
    if (m_listing && !m_listing->waitUntilIdle(timeoutMs))
        return false;
    return !m_loading || m_loading->waitUntilIdle(timeoutMs);
}

bool FolderBrowser::waitForAllWork(int timeoutMs)
{
    std::vector<std::shared_ptr<SerialQueue>> live;
    {
        WorkQueues &all = workQueues();
        std::lock_guard lock(all.mutex);
        for (const std::weak_ptr<SerialQueue> &queue : all.queues)
            if (std::shared_ptr<SerialQueue> alive = queue.lock())
                live.push_back(std::move(alive));
    }
    // The tasks only post to the main thread, never wait for it.
    for (const std::shared_ptr<SerialQueue> &queue : live)
        if (!queue->waitUntilIdle(timeoutMs))
            return false;
    return true;
}

// ---- Opening and stopping -------------------------------------------------------------------

void FolderBrowser::open(const QUrl &url)
{
    stop();
    const QUrl standardized = standardizedFileURL(url);
    m_target = standardized;
    m_files = {standardized};
    m_recent = {standardized};
    list();
}

void FolderBrowser::stop()
{
    ++m_session;
    cancelLoads([](const Load &) { return true; });
    if (!m_cache.isEmpty())
        releaseInBackground(std::exchange(m_cache, {}));
    m_recent.clear();
    m_files.clear();
    m_target.reset();
    m_folderDate.reset();
}

bool FolderBrowser::isListed() const
{
    return m_folderDate.has_value();
}

// ---- Listing --------------------------------------------------------------------------------

void FolderBrowser::list()
{
    if (m_target && PhotoRef::fromUrl(*m_target)) {
        listAlbum();
        return;
    }
    if (!m_target)
        return;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_target->toLocalFile()).path());
    const QPointer<FolderBrowser> self(this);
    const int session = m_session;
    auto queue = listingQueue();
    queue->async([queue, self, session, folder] {
        const bool includeVideos = includeVideosSetting();
        Result<QList<QUrl>> listed = listFolder(folder, includeVideos);
        std::optional<QList<QUrl>> files;
        if (listed)
            files = std::move(*listed);
        const std::optional<QDateTime> date = modificationDate(folder);
        Dispatch::toMain([self, session, files = std::move(files), date] {
            if (self)
                self->adoptListing(session, files, date, false);
        });
    });
}

void FolderBrowser::listAlbum()
{
    const std::optional<PhotoRef> target = m_target ? PhotoRef::fromUrl(*m_target) : std::nullopt;
    if (!target)
        return;
    const QString album = target->album;
    const QPointer<FolderBrowser> self(this);
    const int session = m_session;
    auto queue = listingQueue();
    queue->async([queue, self, session, album] {
        // The access is read here, when the listing runs, not when it was asked for.
        std::optional<QList<QUrl>> files;
        const PhotoAuthorizationStatus status = PhotoLibrary::shared().authorizationStatus(PhotoAccessLevel::readWrite);
        if (status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited) {
            const PhotoFetchResult assets = PhotosLibrary::assets(album);
            QList<QUrl> urls;
            urls.reserve(assets.count());
            for (qsizetype i = 0; i < assets.count(); ++i)
                urls.append(PhotoRef{assets.at(i), album}.url());
            files = std::move(urls);
        }
        Dispatch::toMain([self, session, files = std::move(files)] {
            if (self)
                self->adoptListing(session, files, std::nullopt, true);
        });
    });
}

void FolderBrowser::adoptListing(int session, const std::optional<QList<QUrl>> &listed,
                                 const std::optional<QDateTime> &date, bool album)
{
    if (session != m_session || !m_target)
        return;
    const QPointer<FolderBrowser> self(this);
    if (!listed) {
        if (onNoAccess)
            onNoAccess();
        return;
    }
    m_folderDate = album ? std::optional<QDateTime>(distantPast()) : date;
    QList<QUrl> files = *listed;
    if (!files.contains(*m_target)) {
        if (album) {
            files.prepend(*m_target);
        } else {
            // In name order, so browsing goes on from where the picture stands.
            const FileNameOrder order;
            const QString name = m_target->fileName();
            const auto at = std::find_if(files.cbegin(), files.cend(),
                                         [&](const QUrl &file) { return order.less(name, file.fileName()); });
            files.insert(at - files.cbegin(), *m_target);
        }
    }
    m_files = std::move(files);
    if (onChange)
        onChange();
    if (self)
        prefetch();
}

Result<QList<QUrl>> FolderBrowser::listFolder(const QUrl &folder, bool includeVideos)
{
    if (!folder.isLocalFile())
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("Only folders on this computer can be looked through."));
    const QString path = QDir::cleanPath(folder.toLocalFile());
    // QDir lists an unreadable folder as empty; the folder itself says why it cannot be read.
    if (DIR *dir = ::opendir(QFile::encodeName(path).constData()))
        ::closedir(dir);
    else
        return fail(listingError(errno, path));

    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<QUrl> files;
    QStringList names;
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile() || entry.isSymLink() || !isViewable(entry, includeVideos))
            continue;
        files.append(standardizedFileURL(QUrl::fromLocalFile(entry.filePath())));
        names.append(entry.fileName());
    }
    // Sorted through indices so each name is collated as it is, and equal names keep the
    // order the folder gave.
    QList<qsizetype> indices(files.size());
    std::iota(indices.begin(), indices.end(), 0);
    const FileNameOrder order;
    std::stable_sort(indices.begin(), indices.end(),
                     [&](qsizetype a, qsizetype b) { return order.less(names.at(a), names.at(b)); });
    QList<QUrl> sorted;
    sorted.reserve(files.size());
    for (const qsizetype i : indices)
        sorted.append(files.at(i));
    return sorted;
}

const QSet<QString> &FolderBrowser::readableTypes()
{
    return readablePictureTypes();
}

std::optional<QDateTime> FolderBrowser::modificationDate(const QUrl &url)
{
    if (const std::optional<PhotoRef> photo = PhotoRef::fromUrl(url))
        return PhotosLibrary::modificationDate(photo->asset);
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    const QDateTime date = info.lastModified();
    if (!info.exists() || !date.isValid())
        return std::nullopt;
    return date;
}

// ---- Moving ---------------------------------------------------------------------------------

bool FolderBrowser::goTo(int index)
{
    if (index < 0 || index >= m_files.size() || (m_target && m_files.at(index) == *m_target))
        return false;
    const qsizetype old = m_target ? m_files.indexOf(*m_target) : -1;
    if (old >= 0)
        m_direction = old < index ? 1 : -1;
    else
        m_direction = index == 0 ? -1 : 1;
    const QUrl file = m_files.at(index);
    m_target = file;
    const QPointer<FolderBrowser> self(this);
    if (onChange)
        onChange();
    if (!self)
        return true;
    load(file);
    // The folder changed since it was listed: list it again around the new target.
    if (file.isLocalFile() && m_folderDate && m_target) {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_target->toLocalFile()).path());
        if (modificationDate(folder) != m_folderDate)
            list();
    }
    return true;
}

bool FolderBrowser::step(int n)
{
    if (!m_target)
        return false;
    const qsizetype i = m_files.indexOf(*m_target);
    if (i < 0)
        return false;
    const qint64 wanted = std::clamp<qint64>(qint64(i) + n, 0, m_files.size() - 1);
    return goTo(int(wanted));
}

// ---- Loading --------------------------------------------------------------------------------

void FolderBrowser::cancelLoads(const std::function<bool(const Load &)> &which)
{
    // Cancelled loads stay listed until they finish: one already reading still brings its file.
    std::erase_if(m_loads, [](const std::shared_ptr<Load> &load) { return load->finished.load(); });
    for (const auto &load : m_loads)
        if (which(*load))
            load->cancel();
}

void FolderBrowser::load(const QUrl &url)
{
    if (const auto cached = m_cache.constFind(url); cached != m_cache.constEnd()) {
        if (modificationDate(url) == cached->modified) {
            const PictureFile picture = *cached;
            show(picture);
            return;
        }
        releaseInBackground(m_cache.take(url));
    }
    cancelLoads([&](const Load &load) { return load.url != url; });
    enqueue(url, false);
}

void FolderBrowser::enqueue(const QUrl &url, bool readAhead)
{
    if (m_cache.contains(url))
        return;
    std::erase_if(m_loads, [](const std::shared_ptr<Load> &load) { return load->finished.load(); });
    // A read of the same file under way already brings it, even one a move cancelled, but not
    // one from before the last stop(): its result will be dropped.
    for (const auto &load : m_loads)
        if (load->url == url && load->isLive() && load->session == m_session)
            return;
    auto load = std::make_shared<Load>(url, m_session);
    if (!readAhead)
        load->decodeCancel = std::make_shared<DecodeCancel>();
    m_loads.push_back(load);
    const QPointer<FolderBrowser> self(this);
    auto queue = loadingQueue();
    queue->async([queue, load, readAhead, url, self, opener = m_opener] {
        // Read-ahead probes and decodes on a helper of its own, never in the way of the
        // picture the user asked for.
        const DecodeLaneScope lane(readAhead ? DecodeLane::readAhead : DecodeLane::foreground);
        const DecodeCancelScope cancelScope(load->decodeCancel);
        if (load->cancelled || (readAhead && !isSmallEnoughToReadAhead(url))) {
            load->finished = true;
            return;
        }
        load->started = true;
        const PictureFile::LookSink firstLook = [load, self](const PictureLook &look) {
            Dispatch::toMain([load, self, look] {
                if (self)
                    self->takeLook(load, look);
            });
        };
        Result<PictureFile> result = opener(url, firstLook);
        Dispatch::toMain([load, self, result = std::move(result)]() mutable {
            // Finished once its result is in the cache, so the same file is not queued again
            // while the result is on its way.
            load->finished = true;
            load->arrived = true;
            if (self)
                self->finishLoad(*load, result);
            // A result nobody kept (from before a stop, or a failure) is freed off this thread.
            releaseInBackground(std::move(result));
        });
    });
}

void FolderBrowser::takeLook(const std::shared_ptr<Load> &load, const PictureLook &look)
{
    // Only the target's, while its picture is still on its way.
    if (load->session != m_session || load->cancelled || load->arrived || !m_target || *m_target != load->url
        || m_cache.contains(load->url))
        return;
    if (onLook)
        onLook(look);
}

void FolderBrowser::finishLoad(const Load &load, const Result<PictureFile> &result)
{
    if (load.session != m_session)
        return;
    const QUrl &url = load.url;
    if (!result) {
        // A decode called off says nothing about its file.
        if (load.cancelled && load.decodeCancel)
            return;
        skipFailed(url);
        return;
    }
    m_cache.insert(url, *result);
    if (m_target && url == *m_target)
        show(*result);
    else
        trimCache();
}

void FolderBrowser::show(const PictureFile &picture)
{
    m_cache.insert(picture.url, picture);
    m_recent.removeAll(picture.url);
    m_recent.append(picture.url);
    while (m_recent.size() > 2)
        m_recent.removeFirst();
    trimCache();
    const QPointer<FolderBrowser> self(this);
    if (onShow)
        onShow(picture);
    // onShow may have opened the browser anew: prefetch reads what is there now.
    if (self)
        prefetch();
}

// ---- Read-ahead and the cache ---------------------------------------------------------------

QList<QUrl> FolderBrowser::readAheadURLs() const
{
    if (!m_settings->readAhead() || !m_target)
        return {};
    const qsizetype i = m_files.indexOf(*m_target);
    if (i < 0)
        return {};
    const qsizetype next = i + m_direction;
    if (next < 0 || next >= m_files.size())
        return {};
    return {m_files.at(next)};
}

std::optional<QUrl> FolderBrowser::cacheBehindURL() const
{
    if (!m_settings->cacheBehind() || !m_target)
        return std::nullopt;
    for (auto it = m_recent.crbegin(); it != m_recent.crend(); ++it)
        if (*it != *m_target)
            return *it;
    return std::nullopt;
}

void FolderBrowser::prefetch()
{
    for (const QUrl &url : readAheadURLs())
        enqueue(url, true);
    // Behind too, only when small enough: the size test applies to both.
    if (const std::optional<QUrl> behind = cacheBehindURL(); behind && !m_cache.contains(*behind) && m_files.contains(*behind))
        enqueue(*behind, true);
}

void FolderBrowser::trimCache()
{
    if (!m_target)
        return;
    QSet<QUrl> keep{*m_target};
    for (const QUrl &url : readAheadURLs())
        keep.insert(url);
    if (const std::optional<QUrl> behind = cacheBehindURL())
        keep.insert(*behind);
    // Dropped pictures are freed on a worker: unmapping a photo's pixels takes longer than a frame.
    QList<PictureFile> dropped;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (keep.contains(it.key())) {
            ++it;
        } else {
            dropped.append(std::move(it.value()));
            it = m_cache.erase(it);
        }
    }
    if (!dropped.isEmpty())
        releaseInBackground(std::move(dropped));
}

void FolderBrowser::skipFailed(const QUrl &url)
{
    const qsizetype index = m_files.indexOf(url);
    if (index < 0)
        return;
    m_files.removeAt(index);
    const QPointer<FolderBrowser> self(this);
    if (m_target && *m_target == url && onFailed) {
        onFailed(url);
        if (!self)
            return;
    }
    if (m_target && *m_target == url) {
        if (m_files.isEmpty()) {
            m_target.reset();
        } else {
            const qsizetype next = std::clamp<qsizetype>(m_direction > 0 ? index : index - 1, 0, m_files.size() - 1);
            m_target = m_files.at(next);
            // The picture on screen stays until the new one arrives.
            load(*m_target);
        }
    }
    if (self && !m_files.isEmpty() && onChange)
        onChange();
}

// ---- The size probe -------------------------------------------------------------------------

bool FolderBrowser::isSmallEnoughToReadAhead(const std::optional<PictureHeader> &header)
{
    if (!header || !header->width || !header->height)
        return true;
    const qint64 width = *header->width, height = *header->height, images = std::max<qint64>(header->imageCount, 0);
    qint64 pixels = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, images, &pixels))
        return false;
    return pixels < readAheadPixelLimit;
}

bool FolderBrowser::isSmallEnoughToReadAhead(const QUrl &url)
{
    if (!url.isLocalFile())
        return true;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // A file too large to hold is refused by the reader itself, as quickly as here.
    if (file.size() > MemoryBudget::bytes() / 2)
        return true;
    QByteArray bytes = file.read(headerBytes);
    const bool whole = file.atEnd();
    std::optional<PictureHeader> header = probePictureHeader(bytes, whole);
    if (!header && !whole) {
        bytes.append(file.readAll());
        header = probePictureHeader(bytes, true);
    }
    return isSmallEnoughToReadAhead(header);
}
