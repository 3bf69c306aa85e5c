#pragma once

#include "files/PhotosLibrary.h"
#include "objects/PhotoRef.h"
#include "platform/photos/PhotoFetchResult.h"
#include "platform/photos/PhotoLibrary.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class PhotoImageManager;
class QImage;

// The state behind the Photos Library window: the access the window shows, the album list,
// the chosen album and its pictures, the selected photo, the thumbnail size and the photo to
// scroll to. It asks for access, keeps the album list current while the library changes
// (one reload 0.6 s after the last change of a burst), asks the grid's thumbnails of an image
// manager of its own and opens photos in the editor. Lives as long as its window.
//
// Main thread only; every published field changes there and tells of it by its signal. Work
// that may end after the window closed (the album list, the access answer, a reload) holds the
// model weakly.
class PhotosBrowserModel : public QObject {
    Q_OBJECT
public:
    enum class Access { unknown, denied, granted };

    // The access the read-write status gives: not determined is unknown, authorized and
    // limited granted, anything else denied.
    static Access accessFor(PhotoAuthorizationStatus status);
    // The thumbnail edge stored under this key, else 130 (a value that is not a number too).
    static constexpr char thumbSizeKey[] = "LMPhotosThumbSize";
    static double storedThumbSize();
    // The square a thumbnail of `points` is asked at on a screen of that scale (2 without one).
    static QSize thumbnailPixels(double points, std::optional<double> screenScale);

    explicit PhotosBrowserModel(QObject *parent = nullptr);
    ~PhotosBrowserModel() override;

    Access access() const { return m_access; }
    const QList<PhotosLibrary::Album> &albums() const { return m_albums; }
    const QString &album() const { return m_album; }
    // Chooses an album: a real change clears the selection and fetches its pictures.
    void setAlbum(const QString &album);
    const PhotoFetchResult &pictures() const { return m_pictures; }
    const std::optional<QString> &selected() const { return m_selected; }
    void setSelected(const std::optional<QString> &asset);
    double thumbSize() const { return m_thumbSize; }
    // Stores the size and writes it under the key at once.
    void setThumbSize(double points);
    const std::optional<qsizetype> &revealIndex() const { return m_revealIndex; }
    PhotoImageManager &images() const { return *m_images; }
    bool observing() const { return m_observing; }

    // Asks for read-write access; the answer makes the model granted (and loads the albums)
    // or denied.
    void requestAccess();
    // Builds the album list on a worker, then takes it in on the main thread: an album gone
    // falls back to "all", and the pictures are always fetched again.
    void loadAlbums();
    // Selects the photo, choosing its album when the list is empty or holds it, and (granted)
    // finds the index to scroll to. Made before the first fetch of the pictures arrived, the
    // index is found again when it does.
    void reveal(const PhotoRef &photo);
    // A square thumbnail of `points` at the main screen's scale, aspect fill, opportunistic;
    // each image goes to `completion` on the main thread. Returns the request's id.
    int requestThumbnail(const QString &assetId, double points, std::function<void(const QImage &, bool degraded)> completion);
    // Opens the selected photo in the editor; beeps when nothing, or a photo that has gone, is
    // selected.
    void openSelected();
    // The window closes: stops watching the library and drops the image manager's caches.
    void stopObserving();

    // The change notice of the library, from any thread: one reload after a burst.
    void photoLibraryDidChange();

Q_SIGNALS:
    void accessChanged();
    void albumsChanged();
    void albumChanged();
    void picturesChanged();
    void selectedChanged();
    void thumbSizeChanged();
    void revealIndexChanged();
    // After every album load that took in a list (tests and the bench wait for it).
    void albumsLoaded();

private:
    void registerObserver();
    void scheduleReload();
    void fetchPictures();
    void setRevealIndex(std::optional<qsizetype> index);
    void takeInAlbums(QList<PhotosLibrary::Album> list, const QString &fetchedAlbum, PhotoFetchResult fetched);

    Access m_access = Access::unknown;
    QList<PhotosLibrary::Album> m_albums;
    QString m_album = QStringLiteral("all");
    PhotoFetchResult m_pictures;
    std::optional<QString> m_selected;
    double m_thumbSize = 130;
    std::unique_ptr<PhotoImageManager> m_images;
    bool m_observing = false;
    QMetaObject::Connection m_libraryWatch;
    QTimer m_pending;
    std::optional<qsizetype> m_revealIndex;
    // A reveal made before the first album load: its photo is looked up again in the pictures
    // that load fetches.
    std::optional<QString> m_revealWaiting;
    bool m_loadedOnce = false;
};
