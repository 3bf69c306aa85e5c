/*
 * Keeps a domain's preferences in memory behind m_mutex and lets its property list file follow.
 * load() fills m_values in the constructor; setValue() and remove() change it, record the key in
 * m_changedKeys and call scheduleWriteLocked(), which posts a flush() or, without an application
 * object, writes at once. flush() ends in writeLocked(), which lays the changed keys over what is
 * on disk and replaces the file. Methods ending in Locked expect the caller to hold m_mutex.
 * m_removed and m_writable stop the writing while the values in memory go on working.
 */
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Preference files are small; anything larger is not one of ours.
constexpr qint64 maxFileSize = qint64(64) << 20;

// While changes keep coming, the file is rewritten at most this often.
constexpr qint64 writeIntervalMs = 1000;

Error writeError(const QFileDevice &file, const QString &path)
{
    ErrorCode code = ErrorCode::fileWriteUnknown;
    switch (file.error()) {
    case QFileDevice::PermissionsError:
    case QFileDevice::OpenError:
        // A failed open does not say enough by itself: it counts as missing permission only when
        // the folder, where the replacement file has to be created, is not writable.
        code = QFileInfo(QFileInfo(path).absolutePath()).isWritable() ? ErrorCode::fileWriteUnknown
                                                                       : ErrorCode::fileWriteNoPermission;
        break;
    case QFileDevice::ResourceError:
        code = ErrorCode::fileWriteOutOfSpace;
        break;
    default:
        break;
    }
    return Error::make(code, QStringLiteral("The preferences could not be saved to \u201c%1\u201d: %2.")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// Moves a damaged file out of the way without replacing anything already set aside.
bool setAside(const QString &path)
{
    QString target = path + QStringLiteral(".corrupt");
    // exists() follows links and is false for a dangling one, so links are tested separately. The
    // names tried run from ".corrupt" through ".corrupt-2" up to ".corrupt-1000", then it gives
    // up.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        if (n > 1000)
            return false;
        target = path + QStringLiteral(".corrupt-%1").arg(n);
    }
    return QFile::rename(path, target);
}

} // namespace

namespace {

std::mutex &sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, DefaultsStore *> &sharedByDomain()
{
    static QHash<QString, DefaultsStore *> stores;  // kept for the life of the process
    return stores;
}

// The files removeDomain() deleted: no store of this process writes them again.
std::mutex removedMutex;
// Holds cleaned absolute paths, so that different spellings of one folder compare equal. Hold
// removedMutex while using it.
QSet<QString> &removedFiles()
{
    static QSet<QString> files;
    return files;
}

bool isRemoved(const QString &path)
{
    std::lock_guard lock(removedMutex);
    return removedFiles().contains(path);
}

} // namespace

QList<DefaultsStore *> DefaultsStore::sharedStores()
{
    std::lock_guard lock(sharedMutex());
    return sharedByDomain().values();
}

DefaultsStore *DefaultsStore::forDomain(const QString &domain)
{
    std::lock_guard lock(sharedMutex());
    // A reference into the hash: a new domain gets a null entry that is filled before the lock
    // goes, so two threads cannot make two stores. The constructor runs under this lock and must
    // not call forDomain() itself.
    DefaultsStore *&store = sharedByDomain()[domain];
    if (!store) {
        store = new DefaultsStore(domain);
        // Shared by every thread; its events belong to the main thread.
        if (auto *app = QCoreApplication::instance(); app && store->thread() != app->thread())
            store->moveToThread(app->thread());
    }
    return store;
}

DefaultsStore::DefaultsStore(const QString &domain, const QString &folder, QObject *parent)
    : QObject(parent), m_domain(domain)
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    m_path = QDir(dir).filePath(domain + QStringLiteral(".plist"));
    // Looked up before load(), so a store opened on a removed file starts empty and does not read
    // it.
    m_removed = isRemoved(QDir::cleanPath(QFileInfo(m_path).absoluteFilePath()));
    if (!m_removed)
        load();
    // The direct connection runs flush() inside the signal; a queued one would depend on an event
    // loop that is about to end.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { (void)flush(); }, Qt::DirectConnection);
}

DefaultsStore::~DefaultsStore()
{
    (void)flush();  // nobody is left to hear of a failure
}

QString DefaultsStore::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Kolvane");
}

// Called only from the constructor, before another thread can know the store, hence without
// m_mutex. Wherever it clears m_writable it also sets m_openError, which the write methods
// dereference without a test.
void DefaultsStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Leave a file we cannot read alone: overwriting it would lose the user's settings.
        m_writable = false;
        m_openError = Error::make(file.error() == QFileDevice::PermissionsError ? ErrorCode::fileReadNoPermission
                                                                              : ErrorCode::fileReadUnknown,
                                  QStringLiteral("The preferences in \u201c%1\u201d could not be read: %2.")
                                      .arg(QDir::toNativeSeparators(m_path), file.errorString()));
        return;
    }
    // Starts out as a failure, so a file over the size limit skips parsing and is set aside like a
    // damaged one.
    Result<PlistValue> parsed = fail(ErrorCode::dataCorrupted, QStringLiteral("too large"));
    if (file.size() <= maxFileSize)
        parsed = PlistValue::fromBinary(file.read(maxFileSize + 1));
    file.close();
    if (parsed && parsed->isDictionary()) {
        m_values = *parsed->toDictionary();
        return;
    }
    // m_writable stays true here: the old path is free, and the next write creates a new file
    // there.
    if (setAside(m_path)) {
        m_openError = Error::make(ErrorCode::fileReadCorrupt,
                                  QStringLiteral("The preferences in \u201c%1\u201d were damaged and have been set aside.")
                                      .arg(QDir::toNativeSeparators(m_path)));
        return;
    }
    // It could not be moved: keep it, and keep changes in memory only.
    m_writable = false;
    m_openError = Error::make(ErrorCode::fileReadCorrupt,
                              QStringLiteral("The preferences in \u201c%1\u201d are damaged and could not be set aside.")
                                  .arg(QDir::toNativeSeparators(m_path)));
}

std::optional<Error> DefaultsStore::openError() const
{
    std::lock_guard lock(m_mutex);
    return m_openError;
}

std::optional<PlistValue> DefaultsStore::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    // The pointer leads into m_values, so the value is copied while the lock is still held.
    if (const PlistValue *v = m_values.find(key))
        return *v;
    return std::nullopt;
}

bool DefaultsStore::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QStringList DefaultsStore::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

Result<void> DefaultsStore::setValue(const QString &key, const PlistValue &value)
{
    Result<void> written;
    bool different = true;
    {
        std::lock_guard lock(m_mutex);
        const PlistValue *old = std::as_const(m_values).find(key);
        // Decides only whether changed() is emitted; the write is scheduled either way.
        different = !old || !(*old == value);
        m_values.insert(key, value);
        // Must come before scheduling: without an application object the write happens inside that
        // call, and the merge takes only the keys listed here.
        m_changedKeys.insert(key);
        // Written even when equal, so a write that failed before is retried.
        written = scheduleWriteLocked();
    }
    // Emitted after the lock is released, since a slot may well read the store again and m_mutex
    // is not recursive.
    if (different)
        Q_EMIT changed(key);
    return written;
}

Result<void> DefaultsStore::remove(const QString &key)
{
    Result<void> written;
    {
        std::lock_guard lock(m_mutex);
        if (!m_values.remove(key))
            return {};
        // The key is now in this set but not in m_values, which is how the merge knows to delete
        // it from the copy on disk.
        m_changedKeys.insert(key);
        written = scheduleWriteLocked();
    }
    Q_EMIT changed(key);
    return written;
}

Result<void> DefaultsStore::removeDomain()
{
    std::lock_guard lock(m_mutex);
    m_values = PlistDictionary();
    m_changedKeys.clear();
    m_writePending = false;
    m_writeError.reset();
    // Set before the file is deleted, so a flush() already posted finds it and writes nothing,
    // even if the deletion fails.
    m_removed = true;
    {
        std::lock_guard removed(removedMutex);
        removedFiles().insert(QDir::cleanPath(QFileInfo(m_path).absoluteFilePath()));
    }
    const QByteArray native = QFile::encodeName(m_path);
    // A file that was never written (ENOENT) counts as deleted.
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return fail(ErrorCode::fileWriteNoPermission,
                    QStringLiteral("“%1” could not be deleted: %2.").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    return {};
}

Result<void> DefaultsStore::scheduleWriteLocked()
{
    if (m_removed)
        return {};
    if (!m_writable)
        return fail(*m_openError);
    if (!QCoreApplication::instance())
        return writeLocked();
    // Changes made while a write is pending join it, as the file is built from m_values only when
    // the write runs.
    if (!m_writePending) {
        m_writePending = true;
        // With the last write begun 300 ms ago the wait is 700 ms; after 1500 ms, or before any
        // write, it is 0.
        const qint64 wait =
            m_sinceWrite.isValid() ? std::max<qint64>(0, writeIntervalMs - m_sinceWrite.elapsed()) : 0;
        // Posted to the store itself: dropped with it, and run on its own thread.
        if (wait == 0)
            QMetaObject::invokeMethod(this, [this] { (void)flush(); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(
                this, [this, wait] { QTimer::singleShot(wait, this, [this] { (void)flush(); }); },
                Qt::QueuedConnection);
    }
    // The new write has not run yet, so the caller hears how the previous one ended.
    if (m_writeError)
        return fail(*m_writeError);
    return {};
}

Result<void> DefaultsStore::flush()
{
    std::lock_guard lock(m_mutex);
    if (m_removed)
        return {};
    if (!m_writable)
        return fail(*m_openError);
    if (m_writePending) {
        // Cleared whether or not the write succeeds. After a failure the next change schedules
        // another, and m_changedKeys still holds the keys that did not reach the file.
        m_writePending = false;
        Result<void> written = writeLocked();
        m_writeError = written ? std::nullopt : std::optional<Error>(written.error());
    }
    if (m_writeError)
        return fail(*m_writeError);
    return {};
}

PlistDictionary DefaultsStore::mergedWithDiskLocked() const
{
    QFile file(m_path);
    // With no usable file to merge into, the whole of m_values is written, not just the changed
    // keys.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return m_values;
    Result<PlistValue> parsed = PlistValue::fromBinary(file.read(maxFileSize + 1));
    if (!parsed || !parsed->isDictionary())
        return m_values;
    // With a=1, b=5 on disk and only a changed here to 2, the result is a=2, b=5. It goes to the
    // file alone: m_values does not take up b.
    PlistDictionary merged = *parsed->toDictionary();
    for (const QString &key : m_changedKeys) {
        if (const PlistValue *value = m_values.find(key))
            merged.insert(key, *value);
        else
            merged.remove(key);
    }
    return merged;
}

Result<void> DefaultsStore::writeLocked()
{
    if (m_removed)
        return {};
    if (!m_writable)
        return fail(*m_openError);
    m_sinceWrite.start();  // a failed write waits its turn too, rather than retrying every event
    // Other copies of the program share the file: what one of them wrote since this store read
    // it stays, unless this store changed the same key.
    auto bytes = PlistValue(mergedWithDiskLocked()).toBinary();
    if (!bytes)
        return fail(bytes.error());
    // The result is not checked because a missing folder makes the open below fail, and that is
    // reported.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // Unbuffered, so a short write shows in write()'s count: a buffered file cut short at its
    // final flush would still commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(writeError(file, m_path));
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return fail(writeError(file, m_path));
    }
    if (!file.commit())
        return fail(writeError(file, m_path));
    // Reached only after a successful commit; clearing earlier would drop these keys from the next
    // merge after a failure.
    m_changedKeys.clear();
    return {};
}

// Like the typed reads below, this works on the copy value() returns, outside the lock. value()
// takes m_mutex itself, so none of them may be called with it held.
std::optional<bool> DefaultsStore::objectBool(const QString &key) const
{
    if (auto v = value(key))
        return v->toBoolean();
    return std::nullopt;
}

bool DefaultsStore::platformBool(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return false;
    switch (v->type()) {
    case PlistValue::Type::Boolean:
        return *v->toBoolean();
    case PlistValue::Type::Integer:
        return *v->toInteger() != 0;
    case PlistValue::Type::Real:
        return *v->toReal() != 0.0;
    case PlistValue::Type::String: {
        const QString text = *v->toString();
        // The comparison is exact, so "yes" and "True" read as false.
        return text == QLatin1String("YES") || text == QLatin1String("true") || text == QLatin1String("1");
    }
    default:
        return false;
    }
}

std::optional<std::int64_t> DefaultsStore::integerValue(const QString &key) const
{
    if (auto v = value(key))
        return v->toInteger();
    return std::nullopt;
}

std::optional<double> DefaultsStore::realValue(const QString &key) const
{
    if (auto v = value(key))
        return v->toReal();
    return std::nullopt;
}

std::optional<QString> DefaultsStore::stringValue(const QString &key) const
{
    if (auto v = value(key))
        return v->toString();
    return std::nullopt;
}

std::optional<QByteArray> DefaultsStore::dataValue(const QString &key) const
{
    if (auto v = value(key))
        return v->toData();
    return std::nullopt;
}

std::optional<PlistValue::Array> DefaultsStore::arrayValue(const QString &key) const
{
    // The second test turns a value of another type into none, and must pass before the result is
    // dereferenced.
    if (auto v = value(key); v && v->toArray())
        return *v->toArray();
    return std::nullopt;
}

std::optional<PlistDictionary> DefaultsStore::dictionaryValue(const QString &key) const
{
    if (auto v = value(key); v && v->toDictionary())
        return *v->toDictionary();
    return std::nullopt;
}
