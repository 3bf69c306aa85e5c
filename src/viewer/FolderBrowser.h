#pragma once

#include "files/PictureFile.h"
#include "platform/Result.h"
#include "platform/codec/PictureDecoder.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SerialQueue;
class ToolSettings;

// The pictures around the one a viewer window shows: the other viewable files of its folder
// (or photos of its album), in the file manager's order. It steps through them one at a time
// without wrapping and loads pictures in the background, so that the next one in the direction
// of travel and the one seen last are usually ready before they are asked for. It never touches
// a window or a document: finished pictures go to onShow.
//
// Main thread only. Listing runs on a serial queue, loading one picture at a time on another;
// both get copies and hand results back to the main thread, where a result from before the
// last stop(), or after the browser is gone, changes nothing. The decode of a picture that is
// no longer the target is called off (a read-ahead runs to its end). A browser that is
// destroyed never waits for a load still running: the queues outlive it until their tasks end.
class FolderBrowser : public QObject {
    Q_OBJECT
public:
    // Reads one picture; called on the loading queue, so it must be safe on any thread.
    using Opener = std::function<Result<PictureFile>(const QUrl &url)>;
    // The same, handing a large JPEG's first look to `firstLook` while it decodes.
    using LookOpener = std::function<Result<PictureFile>(const QUrl &url, const PictureFile::LookSink &firstLook)>;

    // Reads the read-ahead and cache-behind settings from `settings` (the shared settings when
    // none), on the main thread.
    explicit FolderBrowser(ToolSettings *settings = nullptr, QObject *parent = nullptr);
    ~FolderBrowser() override;

    // The browse list, in browse order; all file URLs standardized.
    const QList<QUrl> &files() const { return m_files; }
    // The picture shown or being brought up; none before open() and after stop().
    const std::optional<QUrl> &target() const { return m_target; }
    // Called when the target's picture is ready. May call open() again.
    std::function<void(const PictureFile &picture)> onShow;
    // Called when the target, not read ahead, has a first look (its quick copy) before its
    // picture is ready; onShow or onFailed follows. Never for a picture that is no longer the
    // target, or whose picture came first.
    std::function<void(const PictureLook &look)> onLook;
    // Called when the target's picture could not be read, before the browser moves on to the
    // next one (the file leaves the list).
    std::function<void(const QUrl &url)> onFailed;
    // Called after files or target changed.
    std::function<void()> onChange;
    // Called when the folder or album may not be listed.
    std::function<void()> onNoAccess;
    // Loaded pictures by the URL they were loaded for: at most the target, the read-ahead and
    // the cache-behind pictures after each show.
    const QHash<QUrl, PictureFile> &cache() const { return m_cache; }
    // The last two pictures shown, oldest first.
    const QList<QUrl> &recent() const { return m_recent; }
    // The folder's date when it was listed; none until a listing arrives (and when the
    // folder's date cannot be read). Long past for an album.
    const std::optional<QDateTime> &folderDate() const { return m_folderDate; }
    // +1 or -1: the direction of the last move.
    int direction() const { return m_direction; }
    // Raised by every stop(); results carry the value they were started with.
    int session() const { return m_session; }

    // Browses around `url` (a file URL or a photo URL), which the window already shows: the
    // list is just that URL until the folder is listed. Loads nothing.
    void open(const QUrl &url);
    // Drops everything in flight and empties the browser.
    void stop();
    // Moves to the file at index; false when the index is outside the list or already the
    // target.
    bool goTo(int index);
    // Moves n places, stopping at either end; false without a target or when the target is
    // not in the list.
    bool step(int n);
    // True once a listing arrived with the folder's date.
    bool isListed() const;

    // The viewable files of a folder, standardized and sorted in the file manager's order:
    // regular files (no symbolic links, no hidden files) that are layer packages, pictures we
    // decode, camera raws, and playable videos when includeVideos is on, judged by the type of
    // the file's name. Fails with the file system's error when the folder cannot be read. Any
    // thread.
    static Result<QList<QUrl>> listFolder(const QUrl &folder, bool includeVideos);
    // Whether a file is small enough to load before it is asked for: below 60,000,000 pixels
    // over all its images, read from its headers; true when they cannot be read (and for photo
    // URLs). Any thread.
    static bool isSmallEnoughToReadAhead(const QUrl &url);
    static bool isSmallEnoughToReadAhead(const std::optional<PictureHeader> &header);
    // The type identifiers a picture file's name must have to be listed (with conformance to
    // images): those our decoder reads.
    static const QSet<QString> &readableTypes();
    // A file's modification date, or a photo's for a photo URL; none when it cannot be read.
    // Any thread.
    static std::optional<QDateTime> modificationDate(const QUrl &url);

    // Waits until the listings and loads of every browser, living or gone, have ended (false
    // after timeoutMs). For quitting: a read still running must not outlast the program's
    // static data. Main thread.
    static bool waitForAllWork(int timeoutMs = -1);

    // Replaces PictureFile::open for the loads queued from now on.
    void setOpener(Opener opener);
    void setOpener(LookOpener opener);
    // Blocks until both queues are idle (false after timeoutMs), for tests and benchmarks;
    // results they posted arrive at the next turns of the event loop.
    bool waitUntilIdle(int timeoutMs = -1);

private:
    struct Load;

    void list();
    void listAlbum();
    void adoptListing(int session, const std::optional<QList<QUrl>> &listed, const std::optional<QDateTime> &date,
                      bool album);
    void load(const QUrl &url);
    void enqueue(const QUrl &url, bool readAhead);
    void finishLoad(const Load &load, const Result<PictureFile> &result);
    void takeLook(const std::shared_ptr<Load> &load, const PictureLook &look);
    void show(const PictureFile &picture);
    void prefetch();
    void trimCache();
    QList<QUrl> readAheadURLs() const;
    std::optional<QUrl> cacheBehindURL() const;
    void skipFailed(const QUrl &url);
    void cancelLoads(const std::function<bool(const Load &)> &which);
    std::shared_ptr<SerialQueue> listingQueue();
    std::shared_ptr<SerialQueue> loadingQueue();

    QList<QUrl> m_files;
    std::optional<QUrl> m_target;
    QHash<QUrl, PictureFile> m_cache;
    QList<QUrl> m_recent;
    std::optional<QDateTime> m_folderDate;
    int m_direction = 1;
    // Made at first use; the tasks hold them too, so a queue ends with its last task.
    std::shared_ptr<SerialQueue> m_listing;
    std::shared_ptr<SerialQueue> m_loading;
    // The loads queued and not yet known to be finished.
    std::vector<std::shared_ptr<Load>> m_loads;
    int m_session = 0;
    ToolSettings *m_settings;
    LookOpener m_opener;
};
