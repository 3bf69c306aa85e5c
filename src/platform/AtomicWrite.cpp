/*
 * Saves bytes so that a reader sees a complete file or none of the new content, in two ways.
 * writeNewFile never replaces anything: it fills a hidden temporary file and then gives it the
 * first free name the caller offers. writeFileAtomically replaces the file at a path through
 * QSaveFile, following a link and keeping the permissions. Both turn failures into the same few
 * error codes, from Qt's error state or from errno.
 */
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

Error errnoError(int error, const QString &name);

// `systemError` is the errno right after the failure: Qt reports a folder that may not be
// written as a failure to open, whose reason only the system's error gives.
Error writeError(const QFileDevice &file, const QString &name, int systemError = 0)
{
    const QString start = QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be saved");
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return Error::make(ErrorCode::fileWriteNoPermission, start + QStringLiteral(" because you don’t have permission."));
    case QFileDevice::ResourceError:
        return Error::make(ErrorCode::fileWriteOutOfSpace, start + QStringLiteral(" because there isn’t enough space."));
    default:
        // Without an errno the 0 matches no case there and gives fileWriteUnknown, which
        // writeFileAtomically looks for after a short write.
        return errnoError(systemError, name);
    }
}

Error errnoError(int error, const QString &name)
{
    const QString start = QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be saved");
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Error::make(ErrorCode::fileWriteNoPermission, start + QStringLiteral(" because you don’t have permission."));
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Error::make(ErrorCode::fileWriteOutOfSpace, start + QStringLiteral(" because there isn’t enough space."));
    default:
        return Error::make(ErrorCode::fileWriteUnknown, start + QStringLiteral("."));
    }
}

// Writes all of `bytes` to the descriptor; the errno of the failure, or 0.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // The system may take fewer bytes than offered: if 4096 of 10000 are written, the loop
        // goes on with the remaining 5904. An interrupted call is repeated from the same place.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Going on after a write of nothing could loop for ever, so it is reported as a full disk.
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

// A new hidden file in `folder`, made with the usual permissions (the umask applies); its path,
// or the errno of the failure.
std::pair<QString, int> makeTemporary(const QString &folder, int &fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(QStringLiteral(".kolvane-") +
                                                   QString::number(QRandomGenerator::global()->generate64(), 36));
        // O_EXCL makes the call fail when the name exists, so another file is never opened by
        // mistake. That failure alone leads to a new random name; others end the search.
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {path, 0};
        if (errno != EEXIST)
            return {QString(), errno};
    }
    return {QString(), EEXIST};
}

// Gives the temporary file the name `target` when nothing has it: 0, EEXIST when something has,
// or the errno of another failure.
int moveWithoutReplacing(const QByteArray &temporary, const QByteArray &target)
{
    // Check and move are one step in the kernel, so a file appearing under the name in between is
    // not overwritten.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails when the name is taken.
    if (::link(temporary.constData(), target.constData()) != 0)
        return errno;
    ::unlink(temporary.constData());
    // The content already has its final name, so a failed unlink does not count as a failed save.
    return 0;
}

} // namespace

Result<QString> writeNewFile(const std::function<QString()> &nextPath, const QByteArray &bytes)
{
    // The caller's function is asked again whenever a name is taken, so it must offer a different
    // one each time. The temporary file is made in the folder of this first path, since neither
    // rename nor link crosses file systems.
    QString target = nextPath();
    const QFileInfo info(target);
    int fd = -1;
    const auto [temporary, made] = makeTemporary(info.absolutePath(), fd);
    if (made != 0)
        return fail(errnoError(made, info.fileName()));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    int failure = writeAll(fd, bytes);
    // The descriptor is closed even after a failed write, and the earlier error is the one kept.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    for (int attempt = 0; failure == 0; ++attempt) {
        const int moved = moveWithoutReplacing(temporaryName, QFile::encodeName(target));
        if (moved == 0)
            return target;
        // Gives up after 1001 taken names; EEXIST then becomes the general fileWriteUnknown.
        if (moved != EEXIST || attempt == 1000) {
            failure = moved;
            break;
        }
        target = nextPath();
    }
    ::unlink(temporaryName.constData());
    return fail(errnoError(failure, QFileInfo(target).fileName()));
}

Result<void> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Writing to the link itself would replace it with a plain file. Messages still use the name
    // the caller gave.
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const bool existed = QFileInfo::exists(target);
    // Read before saving, because the commit puts a new file in the old one's place.
    const QFileDevice::Permissions permissions = existed ? QFile::permissions(target) : QFileDevice::Permissions();

    QSaveFile file(target);
    // Cleared so that an errno left by some earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    // Unbuffered, so a full disk shows at write() instead of later at the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(writeError(file, name, errno));
    if (file.write(bytes) != bytes.size()) {
        Error error = writeError(file, name);
        if (error.code == ErrorCode::fileWriteUnknown && file.error() == QFileDevice::NoError)
            error = Error::make(ErrorCode::fileWriteOutOfSpace,
                                QStringLiteral("The file “") + name +
                                    QStringLiteral("” couldn’t be saved because there isn’t enough space."));
        // Discards the temporary file; what was at the target stays as it was.
        file.cancelWriting();
        return fail(error);
    }
    if (!file.commit())
        return fail(writeError(file, name));
    if (existed && QFile::permissions(target) != permissions)
        QFile::setPermissions(target, permissions);
    return {};
}
