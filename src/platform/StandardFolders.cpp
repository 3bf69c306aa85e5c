/*
 * Works out the program's data and temporary folder paths and makes folders with owner-only
 * rights. Both temporary folder calls end in checkedPrivateFolder, so a folder just made and one
 * found there meet the same test.
 */
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Builds the path without creating the folder.
QString StandardFolders::applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kolvane");
}

bool StandardFolders::makeOwnerOnlyPath(const QString &path)
{
    // Cleaning resolves ".." and doubled slashes, so the loop below can rebuild the path part by
    // part: "/a/x/../b" becomes "/a", then "/a/b".
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QFileInfo info(current);
        if (info.isDir())
            continue;
        if (info.exists())
            return false;  // a file where a folder should be
        if (!QDir().mkdir(current, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
    }
    return true;
}

namespace {

QString temporaryPath()
{
    return QDir::tempPath() + QStringLiteral("/kolvane-") + QString::number(::getuid());
}

// The folder at `path` when it is a real folder of ours, readable only by us.
Result<QString> checkedPrivateFolder(const QString &path)
{
    // lstat describes a link itself, not its target, so a link to a folder fails the S_ISDIR test
    // below.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return fail(errno == ENOENT ? ErrorCode::fileReadNoSuchFile : ErrorCode::fileReadUnknown,
                    QStringLiteral("The folder “%1” could not be read.").arg(path));
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700: 0750
    // and 02700 are both refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700)
        return fail(ErrorCode::fileReadNoPermission,
                    QStringLiteral("“%1” is not a private folder of yours: it must be a folder (not a link) you own, "
                                   "readable only by you.").arg(path));
    return path;
}

} // namespace

Result<QString> StandardFolders::temporaryFolder()
{
    const QString path = temporaryPath();
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error here, whatever it is; the check below decides whether it is
    // accepted.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("The folder “%1” could not be made: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return checkedPrivateFolder(path);
}

Result<QString> StandardFolders::existingTemporaryFolder()
{
    // A missing folder comes back as fileReadNoSuchFile, which callers can tell from a folder that
    // failed the check.
    return checkedPrivateFolder(temporaryPath());
}
