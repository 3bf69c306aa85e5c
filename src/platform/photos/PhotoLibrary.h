#pragma once

#include "platform/Result.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoAssetWriter.h"
#include "platform/photos/PhotoCollection.h"
#include "platform/photos/PhotoEditing.h"
#include "platform/photos/PhotoFetchResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PhotoAlbums;
class PhotoChangeStamp;
class PhotoContentEditing;
class PhotoFetcher;
class PhotoIndex;
class QFileSystemWatcher;

enum class PhotoAccessLevel { addOnly = 1, readWrite = 2 };
enum class PhotoAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };

// The user's photo library: a folder "Kolvane Library.photoslibrary" holding one folder per
// asset (assets/<UUID>/ with its record asset.json, the read-only original and the current
// version), albums.json with the albums and folders, the generation stamp `changes`, and an
// SQLite index (library.sqlite) that caches the records for fetches and counts. The records are
// the truth: every change is committed by writing one, and opening the library repairs or
// rebuilds the index from them. Writes take library.lock, so several processes may share it.
//
// Thread-safe: fetches and reads run on any thread (each thread has its own index
// connection), writes too; `changed` is emitted on the main thread.
class PhotoLibrary : public QObject {
    Q_OBJECT
public:
    explicit PhotoLibrary(QString root, QObject *parent = nullptr);
    ~PhotoLibrary() override;

    // The program's library at defaultRoot(), or the one a test put in its place.
    static PhotoLibrary &shared();
    // Puts a library in place of the shared one (not owned; none goes back to the default).
    static void setShared(PhotoLibrary *library);
    // "Kolvane Library.photoslibrary" in the user's Pictures folder.
    static QString defaultRoot();

    const QString &root() const { return m_root; }

    // Access. Authorized unless the root exists and is not a folder of ours we may read, write
    // and enter (then denied). The answer of a request comes on a worker thread.
    PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel level) const;
    void requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> completion) const;
    // Tests: every library answers this status instead, until reset with none.
    static void setAuthorizationOverride(std::optional<PhotoAuthorizationStatus> status);

    // Fetches, newest first by creation date. Empty without read-write access (unless the
    // options ignore it) and for an unknown collection.
    PhotoFetchResult fetchAssets(const PhotoFetchOptions &options) const;
    PhotoFetchResult fetchAssets(const QString &collectionId, const PhotoFetchOptions &options) const;
    qsizetype countAssets(const QString &collectionId, const PhotoFetchOptions &options) const;
    // The counts of several collections ("all" for the whole library) in one pass over the
    // index, in the order asked; 0 for an unknown collection.
    QList<qsizetype> countAssets(const QStringList &collectionIds, const PhotoFetchOptions &options) const;
    // The record of an asset by local identifier ("asset/" + its upper-case UUID); none for
    // anything else, an unknown asset or one whose folder is not a real folder.
    std::optional<PhotoAsset> fetchAsset(const QString &localIdentifier) const;
    // The smart album of a subtype (always there, also when empty).
    PhotoCollection smartAlbum(PhotoSmartSubtype subtype) const;
    // The user's albums and folders at the top level, folders with their contents.
    QList<PhotoCollection> topLevelUserCollections() const;
    std::optional<PhotoCollection> fetchCollection(const QString &localIdentifier) const;

    // Files of an asset: its folder (checked to be a real folder), the original, and the
    // current version (the original while there is no edit).
    Result<QString> assetFolder(const PhotoAsset &asset) const;
    Result<QString> originalPath(const PhotoAsset &asset) const;
    Result<QString> currentPath(const PhotoAsset &asset) const;

    // Writes. Each commits with its record and tells the observers.
    Result<QString> createAsset(const QByteArray &bytes, const PhotoCreationOptions &options = {});
    Result<QString> createAlbum(const QString &title, const QString &parentFolderId = {});
    Result<QString> createFolder(const QString &title, const QString &parentFolderId = {});
    Result<void> addAssetsToAlbum(const QString &albumId, const QStringList &assetIds);

    // Editing. An asset can be edited unless its record is read-only, its folder may not be
    // written, or it is a video.
    bool canEditContent(const PhotoAsset &asset) const;
    // Asked on a worker; the completion runs there too. `canHandle` tells whether the editor
    // takes up the asset's adjustment data (then the input is the original with it, else the
    // current version).
    void requestContentEditingInput(const QString &assetId,
                                    std::function<bool(const PhotoAdjustmentData &)> canHandle,
                                    std::function<void(Result<PhotoEditingInput>)> completion) const;
    Result<PhotoEditingInput> contentEditingInput(const QString &assetId,
                                                  const std::function<bool(const PhotoAdjustmentData &)> &canHandle) const;
    Result<PhotoEditingOutput> makeEditingOutput(const PhotoEditingInput &input) const;
    // Commits an output as the asset's new current version, on a worker; the completion runs
    // there. Fails unless the asset is editable, the adjustment data is set and the rendered
    // file starts with its type's header.
    void performContentEdit(PhotoEditingOutput output, std::function<void(Result<void>)> completion);
    Result<void> commitContentEdit(const PhotoEditingOutput &output);
    Result<void> revertToOriginal(const QString &assetId);

    // The generation stamp: moves with every commit of any process.
    qint64 generation() const;
    // The last generation this object knows of (its own commits, and others' it has seen),
    // without reading the stamp: any thread, no file or index touched.
    qint64 knownGeneration() const;
    // Opens (and repairs or rebuilds) the index now; a library opens itself on first use.
    Result<void> openIndex();

    // Tests: the number of index rebuilds this object made.
    int rebuildCount() const;
    // Tests: the number of editing inputs asked of this object.
    int inputRequestCount() const { return m_inputRequests.load(); }

Q_SIGNALS:
    // The library changed: a commit of ours, or another process's seen through the root.
    void changed();

private:
    Result<void> makeRoot() const;
    void announce();
    void watch();
    void rootChanged();

    QString m_root;
    mutable std::atomic<int> m_inputRequests{0};
    // The library's jobs, each in a class of its own; this object is their front.
    std::unique_ptr<PhotoChangeStamp> m_stamp;
    std::unique_ptr<PhotoIndex> m_index;
    std::unique_ptr<PhotoFetcher> m_fetcher;
    std::unique_ptr<PhotoAlbums> m_albums;
    std::unique_ptr<PhotoAssetWriter> m_writer;
    std::unique_ptr<PhotoContentEditing> m_editing;
    QFileSystemWatcher *m_watcher = nullptr;
};
