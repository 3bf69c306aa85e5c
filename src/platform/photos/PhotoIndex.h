#pragma once

#include "platform/Result.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct PhotoAsset;
class PhotoChangeStamp;
class QSqlDatabase;

// The library's SQLite index (library.sqlite): a cache of the asset records and albums.json for
// fetches and counts. Opening checks it, brings it up to date with the records (reconcile) or
// builds a new one from them (rebuild). Each thread has its own connection, reopened when the
// index file was replaced.
class PhotoWriteLock;

class PhotoIndex {
public:
    // `makeRoot` makes the library's folders on first use.
    PhotoIndex(QString root, QString connectionPrefix, PhotoChangeStamp &stamp, std::function<Result<void>()> makeRoot);
    ~PhotoIndex();
    PhotoIndex(const PhotoIndex &) = delete;
    PhotoIndex &operator=(const PhotoIndex &) = delete;

    // Opens (and repairs or rebuilds) the index once; later calls cost nothing.
    Result<void> ensureOpen();
    // The library opened for a write: its folders made first with `makeFolders` (a write may
    // be the library's first use), the index opened, then the write lock taken, always in this
    // order (opening takes the lock itself for repairs and rebuilds). The lock, held until the
    // pointer goes, or why the library cannot be written.
    Result<std::unique_ptr<PhotoWriteLock>> openForWriting(bool makeFolders);
    // Opens it again now.
    Result<void> reopen();
    // This thread's connection, opening the index first.
    Result<QSqlDatabase> database();
    Result<void> upsertAsset(QSqlDatabase &db, const PhotoAsset &asset);
    // Fills the collections and members from albums.json.
    Result<void> loadAlbums(QSqlDatabase &db);
    // Another process moved the stamp on: a new index file means new connections.
    void follow(const QString &indexId);

    int rebuildCount() const { return m_rebuilds.load(); }

private:
    Result<void> reconcile(QSqlDatabase &db);
    Result<void> rebuild();
    QString threadConnectionName() const;

    QString m_root;
    QString m_connectionPrefix;
    PhotoChangeStamp &m_stamp;
    std::function<Result<void>()> m_makeRoot;
    std::mutex m_openMutex;
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_epoch{0};
    std::atomic<int> m_rebuilds{0};
};
