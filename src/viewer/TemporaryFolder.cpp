/*
 * Builds the folder one level at a time and checks each level before making the next, so a link or
 * another user's folder stops the walk before anything is made beneath it. The upper two levels
 * are shared between calls and may already exist; the last, named by a new UUID, may not.
 */
#include "viewer/TemporaryFolder.h"

#include "platform/StandardFolders.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes `path` as a private folder, or takes the one there when it is a real folder of ours.
Result<void> privateFolder(const QString &path, bool mustBeNew)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is let through only for the shared levels; whatever stands there is then judged by
    // the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && (mustBeNew || errno != EEXIST))
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("The folder “%1” could not be made: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. The mask 077 refuses any
    // group or other bit: 0700 passes, 0750 does not.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return fail(ErrorCode::fileWriteNoPermission,
                    QStringLiteral("“%1” is not a private folder of yours: it must be a folder (not a link) you own, "
                                   "readable only by you.").arg(path));
    return {};
}

} // namespace

Result<QString> temporaryFolder(const QString &purpose)
{
    Result<QString> base = StandardFolders::temporaryFolder();
    if (!base)
        return base;
    QString path = *base;
    for (const QString &level : {QStringLiteral("Kolvane"), oneComponentName(purpose, QStringLiteral("Other"))}) {
        path += QLatin1Char('/') + level;
        if (Result<void> made = privateFolder(path, false); !made)
            return fail(made.error());
    }
    path += QLatin1Char('/') + newPhotoUuid();
    if (Result<void> made = privateFolder(path, true); !made)
        return fail(made.error());
    return path;
}

QString oneComponentName(const QString &name, const QString &fallback)
{
    const QString safe = safePhotoFileName(name);
    return safe.isEmpty() ? fallback : safe;
}
