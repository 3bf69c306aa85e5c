#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

// The thumbnails kept on disk, one owner-only file per key in a folder of their own, held to a
// number of bytes: past it, the least recently used go until a tenth is free again. A read
// counts as a use (the file's time moves on). Thread-safe.
class PhotoThumbnailStore {
public:
    static constexpr qint64 defaultLimit = qint64(512) << 20;

    explicit PhotoThumbnailStore(QString folder, qint64 limit = defaultLimit);

    const QString &folder() const { return m_folder; }
    // The stored bytes of a key; empty when there are none.
    QByteArray read(const QString &key);
    // Keeps the bytes under the key (atomically, owner-only), then trims the store to its limit.
    void write(const QString &key, const QByteArray &bytes);
    void setLimit(qint64 bytes);
    // What the store's files take now.
    qint64 size();

private:
    QString pathOf(const QString &key) const;
    // Adds up the folder once; later sizes follow the writes.
    void measure();
    void trim();

    QString m_folder;
    qint64 m_limit;
    std::mutex m_mutex;
    qint64 m_size = -1;  // -1 until measured
};
