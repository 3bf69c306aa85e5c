/*
 * Keeps one .png file per key in a folder and trims the folder when its counted size passes a
 * limit. A read renews the file's modification time and trim removes the oldest times first, so
 * that time is the record of last use. The size is counted on demand and kept in m_size under
 * m_mutex; measure and trim take no lock, so their callers must hold it.
 */
#include "platform/photos/PhotoThumbnailStore.h"

#include "platform/AtomicWrite.h"
#include "platform/StandardFolders.h"
#include "platform/photos/PhotoFiles.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

PhotoThumbnailStore::PhotoThumbnailStore(QString folder, qint64 limit) : m_folder(std::move(folder)), m_limit(limit) {}

QString PhotoThumbnailStore::pathOf(const QString &key) const
{
    return m_folder + QLatin1Char('/') + key + QStringLiteral(".png");
}

QByteArray PhotoThumbnailStore::read(const QString &key)
{
    const QString path = pathOf(key);
    if (!isRealFile(path))
        return {};
    const QByteArray bytes = readPhotoFile(path, qint64(64) << 20);
    if (!bytes.isEmpty())
        ::utime(QFile::encodeName(path).constData(), nullptr);  // used now: trimmed last
    return bytes;
}

void PhotoThumbnailStore::write(const QString &key, const QByteArray &bytes)
{
    // A failure here or below is silent: the thumbnail is just not stored.
    if (!StandardFolders::makeOwnerOnlyPath(m_folder))
        return;
    const QString path = pathOf(key);
    const qint64 before = photoFileStamp(path).size;
    if (!writeFileAtomically(path, bytes))
        return;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::lock_guard lock(m_mutex);
    measure();
    m_size += bytes.size() - std::max<qint64>(before, 0);
    if (m_size > m_limit)
        trim();
}

void PhotoThumbnailStore::setLimit(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_limit = bytes;
    measure();
    if (m_size > m_limit)
        trim();
}

qint64 PhotoThumbnailStore::size()
{
    std::lock_guard lock(m_mutex);
    // Forgets the kept size, so measure counts the folder afresh.
    m_size = -1;
    measure();
    return m_size;
}

void PhotoThumbnailStore::measure()
{
    // A negative size means not yet counted.
    if (m_size >= 0)
        return;
    m_size = 0;
    for (const PhotoFolderEntry &entry : photoFolderEntries(m_folder))
        if (!entry.folder)
            m_size += std::max<qint64>(photoFileStamp(m_folder + QLatin1Char('/') + entry.name).size, 0);
}

void PhotoThumbnailStore::trim()
{
    struct Kept {
        QString path;
        qint64 size;
        qint64 time;
    };
    std::vector<Kept> files;
    qint64 total = 0;
    for (const PhotoFolderEntry &entry : photoFolderEntries(m_folder)) {
        if (entry.folder || !entry.name.endsWith(QLatin1String(".png")))
            continue;
        const QString path = m_folder + QLatin1Char('/') + entry.name;
        const PhotoFileStamp stamp = photoFileStamp(path);
        if (stamp.size < 0)
            continue;
        files.push_back({path, stamp.size, stamp.mtime});
        total += stamp.size;
    }
    std::sort(files.begin(), files.end(), [](const Kept &a, const Kept &b) { return a.time < b.time; });
    // Goes a tenth below the limit, so that the next write does not trim again at once: with a
    // limit of 1000 the goal is 900, and 1050 bytes in files of 100 lose two.
    const qint64 goal = m_limit - m_limit / 10;
    for (const Kept &file : files) {
        if (total <= goal)
            break;
        // A file that cannot be removed stays in the total, and the next oldest is tried.
        if (QFile::remove(file.path))
            total -= file.size;
    }
    m_size = total;
}
