#pragma once

#include "platform/PlistValue.h"
#include "platform/Result.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>

#include <cstdint>
#include <mutex>
#include <optional>

// The user's preferences of one domain ("com.lowmarsh.kolvane", the editing extension's own
// domain, or another application's): a typed key-value store that keeps Booleans, integers,
// reals, texts, data, arrays and dictionaries apart, backed by one binary property list per
// domain, "<folder>/<domain>.plist", with the folder $XDG_CONFIG_HOME/Kolvane (~/.config/Kolvane
// when the variable is unset).
//
// The file is read once when the store is opened. Changes take effect in memory at once. The
// first change after a quiet second is written atomically at the next turn of the store's event
// loop; while changes keep coming (a slider or eyedropper drag) the file is rewritten at most
// once a second, so a kill loses at most the last second of changes. Pending changes are always
// written at quit (QCoreApplication::aboutToQuit), at flush() and when the store is destroyed.
// Without an application object every change is written at once.
// A file that cannot be parsed reads as empty and is moved aside to "<domain>.plist.corrupt"
// (or ".corrupt-2", ...) so that the next write does not destroy it. Reads and writes may come
// from any thread; changed() is emitted on the thread that made the change.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    // The process-wide store of a domain in defaultFolder(), made at first use and kept for
    // the life of the process, so every part of the program sees the same values.
    static DefaultsStore *forDomain(const QString &domain);

    // A store of its own on "<folder>/<domain>.plist" (defaultFolder() when folder is empty):
    // for tests, and for reading or writing another domain's file. Two stores on the same
    // file do not see each other's later changes.
    explicit DefaultsStore(const QString &domain, const QString &folder = {}, QObject *parent = nullptr);

    // $XDG_CONFIG_HOME/Kolvane, or ~/.config/Kolvane when XDG_CONFIG_HOME is unset or empty.
    static QString defaultFolder();

    QString domain() const { return m_domain; }
    QString filePath() const { return m_path; }
    // Set when the file could not be read at opening: "corrupt" (moved aside) or unreadable.
    // An unreadable file (no permission, say) is never overwritten: changes stay in memory.
    std::optional<Error> openError() const;

    std::optional<PlistValue> value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;  // in the order they were first stored

    // Store or remove a value; the file follows at the next turn. The value is kept in memory
    // (and changed() emitted) whatever happens to the file; the error, when there is one, says
    // why the file is behind: the last write failed, or the file may not be written at all.
    Result<void> setValue(const QString &key, const PlistValue &value);
    Result<void> remove(const QString &key);

    // Writes pending changes now; the outcome of the last write when nothing is pending.
    Result<void> flush();

    ~DefaultsStore() override;

    // Empties the store and deletes its file; from then on nothing is written to that file again
    // in this process (no pending, quit or destruction write, nor a store opened on it later).
    // The values set afterwards stay in memory. The failure to delete the file, if any.
    Result<void> removeDomain();
    // The process-wide stores made so far by forDomain().
    static QList<DefaultsStore *> sharedStores();

    // A stored Boolean as it is; anything else, or nothing, is none.
    std::optional<bool> objectBool(const QString &key) const;
    // The coercing reading: a Boolean as it is, a number true when non-zero, the texts "YES",
    // "true" and "1" true and every other text false; absent and other types false.
    bool platformBool(const QString &key) const;

    // Typed reads, none when absent or of another type; realValue also reads an integer.
    std::optional<std::int64_t> integerValue(const QString &key) const;
    std::optional<double> realValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<PlistValue::Array> arrayValue(const QString &key) const;
    std::optional<PlistDictionary> dictionaryValue(const QString &key) const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    void load();
    Result<void> writeLocked();
    Result<void> scheduleWriteLocked();
    // What is on disk now, with this store's own changes since its last write laid over it.
    PlistDictionary mergedWithDiskLocked() const;

    QString m_domain;
    QString m_path;
    mutable std::mutex m_mutex;
    PlistDictionary m_values;
    std::optional<Error> m_openError;
    bool m_writable = true;  // false while an unreadable file sits at m_path
    bool m_removed = false;  // removeDomain() ran on this file
    bool m_writePending = false;
    QElapsedTimer m_sinceWrite;  // started by each write; invalid before the first
    std::optional<Error> m_writeError;  // of the last write
    // Keys set or removed here since the last write. Another copy of the program may have
    // written the file meanwhile: only these go over what it wrote.
    QSet<QString> m_changedKeys;
};
