/*
 * Removes items with calls relative to open folder descriptors; below the base, full path strings
 * serve only for failure reports and the test hook. `remove` checks the names, lets `openParent`
 * walk to the folder holding the last one, and passes that name to `removeEntry`. `removeEntry`
 * and `removeContents` then call each other down the tree, folders going after their contents. One
 * Outcome is passed down by reference and gathers failures from every level, so a failed entry
 * does not stop its siblings. `removeOwnedFile` takes a shorter route without recursion and shares
 * `unlinkAt`.
 */
#include "platform/NoFollowRemoval.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returned by reference so that `failForTesting` can replace the stored function; an empty one
// means no injection.
std::function<int(const QString &)> &testFailure()
{
    static std::function<int(const QString &)> failure;
    return failure;
}

QString describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// NUL is refused because it would end the C string early: "a", NUL, "b" would reach the system as
// plain "a".
bool isSingleName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// `flags` must be AT_REMOVEDIR for a folder and 0 for anything else. An injected error skips the
// real call, so the item stays in place.
bool unlinkAt(int dirfd, const QByteArray &name, int flags, const QString &path, NoFollowRemoval::Outcome &outcome)
{
    int error = 0;
    if (testFailure())
        error = testFailure()(path);
    if (error == 0 && ::unlinkat(dirfd, name.constData(), flags) != 0)
        error = errno;
    if (error == 0)
        return true;
    outcome.failures.append({path, describe(error)});
    return false;
}

// Removes `name` in the open folder `dirfd`, whatever it is, without following it.
bool removeEntry(int dirfd, const QByteArray &name, const QString &path, NoFollowRemoval::Outcome &outcome);

// Removes everything in the open folder `fd` (which it takes over).
bool removeContents(int fd, const QString &path, NoFollowRemoval::Outcome &outcome)
{
    // closedir closes the descriptor given to fdopendir, but `fd` is still needed for the removals
    // below, so the listing gets a duplicate. `fd` itself is closed by the caller's Descriptor.
    const int listing = ::dup(fd);
    if (listing < 0) {
        outcome.failures.append({path, describe(errno)});
        return false;
    }
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        outcome.failures.append({path, describe(errno)});
        ::close(listing);
        return false;
    }
    // Names first, then removal: a folder changing under its own listing may skip entries.
    QList<QByteArray> names;
    // readdir returns null both at the end and on an error; only an errno cleared before each call
    // tells them apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    // Saved at once, since closedir may change errno.
    const int listError = errno;
    ::closedir(dir);
    // After a listing error the names already read are still removed, but the result is false, so
    // the folder itself is kept.
    bool all = listError == 0;
    if (listError != 0)
        outcome.failures.append({path, describe(listError)});
    // `removeEntry` stands left of `&&` so that it runs even after an earlier entry failed.
    for (const QByteArray &name : names)
        all = removeEntry(fd, name, path + QLatin1Char('/') + QFile::decodeName(name), outcome) && all;
    return all;
}

bool removeEntry(int dirfd, const QByteArray &name, const QString &path, NoFollowRemoval::Outcome &outcome)
{
    // The open doubles as the type test: success means a real folder, while ENOTDIR or ELOOP means
    // a link or another kind of file.
    const int fd = ::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        bool emptied = false;
        {
            const Descriptor folder(fd);
            emptied = removeContents(folder.get(), path, outcome);
        }
        // A folder that was not emptied is not tried, so the report shows the cause and not a
        // further "not empty" error.
        return emptied && unlinkAt(dirfd, name, AT_REMOVEDIR, path, outcome);
    }
    const int openError = errno;
    // Already gone counts as success.
    if (openError == ENOENT)
        return true;
    if (openError != ENOTDIR && openError != ELOOP) {
        // A folder that can't be opened (no permission) can't be emptied either.
        outcome.failures.append({path, describe(openError)});
        return false;
    }
    struct stat info {};
    if (::fstatat(dirfd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        outcome.failures.append({path, describe(errno)});
        return false;
    }
    // A link, a file or anything else that is no folder: itself, never what it names.
    return unlinkAt(dirfd, name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0, path, outcome);
}

// The folder holding the last name, opened through real folders only; -1 when there is none.
int openParent(const QString &base, const QStringList &names, NoFollowRemoval::Outcome &outcome)
{
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            outcome.failures.append({base, describe(errno)});
        return -1;
    }
    QString path = base;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        path += QLatin1Char('/') + names.at(i);
        const int next = ::openat(fd, QFile::encodeName(names.at(i)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (next < 0) {
            // Missing, a file or a link on the way: nothing of ours lies below.
            if (error != ENOENT && error != ENOTDIR && error != ELOOP)
                outcome.failures.append({path, describe(error)});
            return -1;
        }
        fd = next;
    }
    return fd;
}

bool exists(int dirfd, const QByteArray &name)
{
    struct stat info {};
    return ::fstatat(dirfd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QString joined(const QString &base, const QStringList &names)
{
    QString path = base;
    for (const QString &name : names)
        path += QLatin1Char('/') + name;
    return path;
}

} // namespace

namespace NoFollowRemoval {

Outcome remove(const QString &base, const QStringList &names)
{
    Outcome outcome;
    if (base.isEmpty() || names.isEmpty())
        return outcome;
    // Every name is checked before the first open; one bad name returns an Outcome with nothing
    // found and no failures.
    for (const QString &name : names)
        if (!isSingleName(name))
            return outcome;
    const int parent = openParent(base, names, outcome);
    if (parent < 0)
        return outcome;
    const Descriptor folder(parent);
    const QByteArray last = QFile::encodeName(names.last());
    if (!exists(folder.get(), last))
        return outcome;
    outcome.found = true;
    // The second `exists` keeps `removed` false if the name is there again after the removal.
    outcome.removed = removeEntry(folder.get(), last, joined(base, names), outcome) && !exists(folder.get(), last);
    return outcome;
}

Outcome removeOwnedFile(const QString &base, const QString &name, uid_t owner)
{
    Outcome outcome;
    if (base.isEmpty() || !isSingleName(name))
        return outcome;
    const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return outcome;
    const Descriptor folder(fd);
    const QByteArray native = QFile::encodeName(name);
    struct stat info {};
    if (::fstatat(folder.get(), native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != owner)
        return outcome;
    outcome.found = true;
    outcome.removed = unlinkAt(folder.get(), native, 0, base + QLatin1Char('/') + name, outcome);
    return outcome;
}

void failForTesting(std::function<int(const QString &path)> failure)
{
    testFailure() = std::move(failure);
}

} // namespace NoFollowRemoval
