/*
 * Checks, reads, lists and removes files, mostly through POSIX calls, and makes imported names fit
 * for a folder. The type checks, the removal and the stamp use lstat, so a symbolic link counts as
 * itself and not as what it points to. Failures come back as false or as empty values, without a
 * reason.
 */
#include "platform/photos/PhotoFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `mode` is set only on success, so callers test the result first.
bool lstatMode(const QString &path, mode_t &mode)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

// The longest start of `text` whose UTF-8 takes at most `bytes`, cut between characters.
QString cutToBytes(const QString &text, qsizetype bytes)
{
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is two QChars but one character, and half of it would not encode
        // properly, so both move together.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const qsizetype size = character.toUtf8().size();
        // Cutting "aé" to 2 bytes gives "a": the second character needs 2 more bytes, which would
        // make 3.
        if (used + size > bytes)
            break;
        cut += character;
        used += size;
        i += length;
    }
    return cut;
}

} // namespace

bool isRealFolder(const QString &path)
{
    mode_t mode = 0;
    return lstatMode(path, mode) && S_ISDIR(mode);
}

bool isRealFile(const QString &path)
{
    mode_t mode = 0;
    return lstatMode(path, mode) && S_ISREG(mode);
}

void removeTree(const QString &path)
{
    mode_t mode = 0;
    if (!lstatMode(path, mode))
        return;
    const QByteArray native = QFile::encodeName(path);
    // A link is unlinked itself, even when it points to a folder, so nothing outside the tree is
    // deleted.
    if (!S_ISDIR(mode)) {
        ::unlink(native.constData());
        return;
    }
    ::chmod(native.constData(), 0700);
    // The chmod above comes first because a folder without read, write and search permission could
    // not be listed or emptied. Hidden and System bring in dot files, broken links and sockets;
    // any entry left behind would make rmdir fail.
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        removeTree(path + QLatin1Char('/') + entry);
    ::rmdir(native.constData());
}

QString safePhotoFileName(const QString &name)
{
    QString component = name;
    // A NUL would end the name early in the C calls that take paths.
    component.remove(QChar(0));
    // Only the part after the last slash counts: "a/b.jpg" gives "b.jpg", while "a/" leaves
    // nothing and is refused below.
    component = component.section(QLatin1Char('/'), -1);
    component = component.trimmed();
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
        return {};
    // The limit counts UTF-8 bytes, not characters, as file systems commonly allow 255 bytes for a
    // name.
    if (component.toUtf8().size() <= 255)
        return component;
    const QString suffix = QFileInfo(component).suffix();
    if (!suffix.isEmpty() && suffix.toUtf8().size() < 32) {
        // The base is shortened so that the extension survives: with "jpg" it may take 255 - 1 - 3
        // = 251 bytes.
        const QString base = component.left(component.size() - suffix.size() - 1);
        return cutToBytes(base, 255 - 1 - suffix.toUtf8().size()) + QLatin1Char('.') + suffix;
    }
    return cutToBytes(component, 255);
}

// The library's record files --------------------------------------------------------------

// The file's bytes, at most `limit` of them. The buffer is sized by the file, not the limit: an
// open reads every record, and a buffer of the limit's size each time costs more than the read.
QByteArray readPhotoFile(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // One more byte than the size asks: a file grown since the stat is read on below.
        bytes.resize(qsizetype(std::min<qint64>(limit, qint64(st.st_size) + 1)));
        qsizetype used = 0;
        for (;;) {
            // A 100-byte file gets a 101-byte buffer, so the second read meets the end in the
            // spare byte without growing it. If the file has grown and filled it, the next size is
            // 101 * 2 + 4096 = 4298, capped at the limit.
            if (used == bytes.size()) {
                if (used >= limit)
                    break;
                bytes.resize(qsizetype(std::min<qint64>(limit, qint64(used) * 2 + 4096)));
            }
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            // A read error ends the loop like the end of the file, and the bytes read so far are
            // returned.
            if (got <= 0)
                break;
            used += qsizetype(got);
        }
        bytes.truncate(used);
    }
    ::close(fd);
    return bytes;
}

std::vector<PhotoFolderEntry> photoFolderEntries(const QString &path)
{
    std::vector<PhotoFolderEntry> entries;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Only "." and ".." are skipped; other names that start with a dot are listed.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool folder = entry->d_type == DT_DIR;
        // Some file systems do not report the entry type, and only then is a stat spent on it. A
        // link is not followed, so it does not count as a folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({QFile::decodeName(name), folder});
    }
    ::closedir(dir);
    return entries;
}

PhotoFileStamp photoFileStamp(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // The time is in nanoseconds, so 2 s and 5 ns give 2000000005. The seconds are widened to 64
    // bits before the multiplication.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
