/*
 * Loads the album list and the chosen album's pictures, renews them as the photo library changes,
 * and carries the selection, the thumbnail size and the reveal. A change notice restarts a timer,
 * the timer calls `loadAlbums`, two workers fetch, and `takeInAlbums` stores both results on the
 * main thread and emits the signals. `setAlbum` takes a shorter way and fetches its pictures on
 * the calling thread. Watching and loading begin in the constructor when access is already
 * granted, otherwise when `requestAccess` is answered with a yes.
 */
#include "viewer/photos/PhotosBrowserModel.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/beep/SystemBeep.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/windows/WindowGeometry.h"
#include "viewer/photos/PhotosLibraryOpen.h"

#include <QImage>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr int reloadDelayMs = 600;

} // namespace

PhotosBrowserModel::Access PhotosBrowserModel::accessFor(PhotoAuthorizationStatus status)
{
    switch (status) {
    case PhotoAuthorizationStatus::notDetermined:
        return Access::unknown;
    case PhotoAuthorizationStatus::authorized:
    case PhotoAuthorizationStatus::limited:
        return Access::granted;
    case PhotoAuthorizationStatus::restricted:
    case PhotoAuthorizationStatus::denied:
        // Leaves the switch for the return below it, which also takes a value outside the
        // enumerators: what is not known to be granted counts as denied.
        break;
    }
    return Access::denied;
}

double PhotosBrowserModel::storedThumbSize()
{
    const std::optional<double> stored = ToolSettings::sharedDefaults()->realValue(QString::fromLatin1(thumbSizeKey));
    // NaN or an infinity passes as a stored double but would have no meaningful rounding in
    // `thumbnailPixels`.
    return stored && std::isfinite(*stored) ? *stored : 130.0;
}

QSize PhotosBrowserModel::thumbnailPixels(double points, std::optional<double> screenScale)
{
    const double scale = screenScale.value_or(2.0);
    // 130 points give 260 pixels at a scale of 2; at 1.25 they give 162.5, which lround takes to
    // 163.
    const int side = int(std::lround(points * scale));
    return QSize(side, side);
}

PhotosBrowserModel::PhotosBrowserModel(QObject *parent)
    : QObject(parent), m_thumbSize(storedThumbSize()),
      m_images(std::make_unique<PhotoImageManager>(PhotoLibrary::shared()))
{
    m_access = accessFor(PhotoLibrary::shared().authorizationStatus(PhotoAccessLevel::readWrite));
    m_pending.setSingleShot(true);
    m_pending.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    // With changes at 0 and at 500 ms the load starts at about 1100 ms.
    m_pending.setInterval(reloadDelayMs);
    connect(&m_pending, &QTimer::timeout, this, &PhotosBrowserModel::loadAlbums);
    if (m_access == Access::granted) {
        // Watching starts before the load, so a change during the fetch is noticed and leads to
        // another load.
        registerObserver();
        loadAlbums();
    }
}

PhotosBrowserModel::~PhotosBrowserModel()
{
    // The window may have called this already. A second call does no harm: the connection is
    // dropped only while observing, and stopping a stopped timer does nothing.
    stopObserving();
}

void PhotosBrowserModel::registerObserver()
{
    // Access can be asked for more than once. A second connection would bring each change twice,
    // and `stopObserving` could drop only the last one.
    if (m_observing)
        return;
    m_observing = true;
    // The library tells of its changes on the main thread already; the notice still goes
    // through the hand-over a change from another thread takes.
    m_libraryWatch = connect(&PhotoLibrary::shared(), &PhotoLibrary::changed, this,
                             &PhotosBrowserModel::photoLibraryDidChange, Qt::DirectConnection);
}

void PhotosBrowserModel::stopObserving()
{
    if (m_observing) {
        disconnect(m_libraryWatch);
        m_observing = false;
    }
    m_pending.stop();
    if (m_images)
        m_images->stopCachingImagesForAllAssets();
}

void PhotosBrowserModel::photoLibraryDidChange()
{
    // With the direct connection this runs on the thread that emits. Only the weak pointer
    // travels, and it is looked at on the main thread, where the timer may be started.
    Dispatch::toMain([model = QPointer<PhotosBrowserModel>(this)] {
        if (model)
            model->scheduleReload();
    });
}

void PhotosBrowserModel::scheduleReload()
{
    // Each change starts the wait again: a burst gives one load after its last change.
    if (m_observing)
        m_pending.start();
}

void PhotosBrowserModel::requestAccess()
{
    PhotosLibrary::requestAccess([model = QPointer<PhotosBrowserModel>(this)](bool granted) {
        if (!model)
            return;
        // Set before the signal, so that its receivers already read the new access.
        model->m_access = granted ? Access::granted : Access::denied;
        Q_EMIT model->accessChanged();
        if (granted) {
            model->registerObserver();
            model->loadAlbums();
        }
    });
}

void PhotosBrowserModel::loadAlbums()
{
    // The chosen album's pictures are fetched there too, so a large library's fetch does not
    // hold up the main thread; taken only when the album is still the chosen one. The list and
    // the pictures are fetched side by side, each on a worker of its own, and taken in together.
    struct Loading {
        std::mutex mutex;
        // The fetches still running. It goes from 2 to 1 to 0, and the worker that brings it to 0
        // hands over both results.
        int left = 2;
        QList<PhotosLibrary::Album> list;
        PhotoFetchResult pictures;
    };
    auto loading = std::make_shared<Loading>();
    // Remembers the album this load was started for, as the user may choose another before it
    // ends.
    auto oneDone = [model = QPointer<PhotosBrowserModel>(this), album = m_album, loading] {
        QList<PhotosLibrary::Album> list;
        PhotoFetchResult pictures;
        {
            // One lock covers the count and the taking out, so just one worker goes on. The other
            // stored its result under the same mutex before counting down, so both results are
            // there. The lock is released before the hand-over to the main thread.
            std::lock_guard lock(loading->mutex);
            if (--loading->left > 0)
                return;
            list = std::move(loading->list);
            pictures = std::move(loading->pictures);
        }
        Dispatch::toMain([model, list = std::move(list), album, pictures = std::move(pictures)]() mutable {
            if (model)
                model->takeInAlbums(std::move(list), album, std::move(pictures));
        });
    };
    Dispatch::async(Dispatch::Priority::userInitiated, [loading, oneDone] {
        QList<PhotosLibrary::Album> list = PhotosLibrary::albums();
        {
            std::lock_guard lock(loading->mutex);
            loading->list = std::move(list);
        }
        // Has to follow the storing: counted down first, the other worker could hand over an empty
        // list.
        oneDone();
    });
    Dispatch::async(Dispatch::Priority::userInitiated, [loading, oneDone, album = m_album] {
        PhotoFetchResult pictures = PhotosLibrary::assets(album);
        {
            std::lock_guard lock(loading->mutex);
            loading->pictures = std::move(pictures);
        }
        oneDone();
    });
}

void PhotosBrowserModel::takeInAlbums(QList<PhotosLibrary::Album> list, const QString &fetchedAlbum,
                                      PhotoFetchResult fetched)
{
    m_albums = std::move(list);
    Q_EMIT albumsChanged();
    const bool listed = std::any_of(m_albums.cbegin(), m_albums.cend(),
                                    [this](const PhotosLibrary::Album &entry) { return entry.id == m_album; });
    // If the chosen album was deleted, this chooses "all" and clears the selection. `m_album` then
    // no longer equals the deleted album's id, so the pictures fetched for that album are not
    // shown.
    if (!listed)
        setAlbum(QStringLiteral("all"));
    // Always: a kept album shows what it holds now.
    if (m_album == fetchedAlbum) {
        m_pictures = std::move(fetched);
        Q_EMIT picturesChanged();
    } else {
        // The pictures that came belong to an album that is no longer chosen.
        fetchPictures();
    }
    m_loadedOnce = true;
    if (m_revealWaiting) {
        // Taken out as it is read, so a waiting reveal is looked up once and a later reload does
        // not scroll again. A photo not among the pictures gives no index.
        const QString asset = *std::exchange(m_revealWaiting, std::nullopt);
        const qsizetype index = m_pictures.indexOf(asset);
        setRevealIndex(index >= 0 ? std::optional<qsizetype>(index) : std::nullopt);
    }
    Q_EMIT albumsLoaded();
}

void PhotosBrowserModel::setAlbum(const QString &album)
{
    // Choosing the same album again keeps its selection and fetches nothing.
    if (album == m_album)
        return;
    m_album = album;
    // At this signal `m_pictures` still holds the former album's photos. Receivers that need the
    // two to match have to wait for `picturesChanged`.
    Q_EMIT albumChanged();
    setSelected(std::nullopt);
    fetchPictures();
}

void PhotosBrowserModel::fetchPictures()
{
    m_pictures = PhotosLibrary::assets(m_album);
    Q_EMIT picturesChanged();
}

void PhotosBrowserModel::setSelected(const std::optional<QString> &asset)
{
    // Ends the circle in which the grid sets the selection here and the signal sets it in the
    // grid.
    if (asset == m_selected)
        return;
    m_selected = asset;
    Q_EMIT selectedChanged();
}

void PhotosBrowserModel::setThumbSize(double points)
{
    m_thumbSize = points;
    (void)ToolSettings::sharedDefaults()->setValue(QString::fromLatin1(thumbSizeKey), PlistValue(points));
    Q_EMIT thumbSizeChanged();
}

void PhotosBrowserModel::setRevealIndex(std::optional<qsizetype> index)
{
    m_revealIndex = index;
    // Every reveal tells, also of the same index: the grid scrolls to it again.
    Q_EMIT revealIndexChanged();
}

void PhotosBrowserModel::reveal(const PhotoRef &photo)
{
    const bool listed = std::any_of(m_albums.cbegin(), m_albums.cend(),
                                    [&photo](const PhotosLibrary::Album &entry) { return entry.id == photo.album; });
    // An album missing from a loaded list is not chosen; the photo is then looked for in the
    // present album. While the list is empty nothing can be checked, and `takeInAlbums` falls back
    // to "all" if the album turns out not to exist.
    if (m_albums.isEmpty() || listed)
        setAlbum(photo.album);
    // After `setAlbum`, which clears the selection when the album changes.
    setSelected(photo.asset);
    if (m_access != Access::granted)
        return;
    if (!PhotoLibrary::shared().fetchAsset(photo.asset))
        return;
    const qsizetype index = m_pictures.indexOf(photo.asset);
    // Before the first load a missing photo may only mean that the pictures are not in yet, so it
    // is kept for `takeInAlbums`. Afterwards a missing photo just gives no index.
    if (!m_loadedOnce && index < 0)
        m_revealWaiting = photo.asset;
    setRevealIndex(index >= 0 ? std::optional<qsizetype>(index) : std::nullopt);
}

int PhotosBrowserModel::requestThumbnail(const QString &assetId, double points,
                                         std::function<void(const QImage &, bool degraded)> completion)
{
    PhotoImageRequestOptions options;
    options.deliveryMode = PhotoDeliveryMode::opportunistic;
    const QScreen *screen = WindowGeometry::mainScreen();
    const QSize pixels = thumbnailPixels(points, screen ? std::optional<double>(screen->devicePixelRatio()) : std::nullopt);
    return m_images->requestImage(assetId, pixels, PhotoContentMode::aspectFill, options, std::move(completion));
}

void PhotosBrowserModel::openSelected()
{
    if (!m_selected) {
        systemBeep();
        return;
    }
    // Fetched anew, because the photo may have left the library since it was selected.
    const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(*m_selected);
    if (!asset) {
        systemBeep();
        return;
    }
    PhotosLibrary::open(asset->localIdentifier(), m_album);
}
