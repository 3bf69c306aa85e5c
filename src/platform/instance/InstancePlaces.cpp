/*
 * Works out the folder, socket and lock paths under a runtime root and finds out whether they can
 * be used. Both entry points build the paths the same way, so they look in the same place; prepare
 * then creates and checks the folder, while primaryRunning only reads the lock file.
 */
#include "platform/instance/InstancePlaces.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Ties the constant to the platform's address structure, so a system with another size fails to
// compile.
static_assert(sizeof(sockaddr_un::sun_path) == InstancePlaces::maxSocketPathBytes + 1);

QString InstancePlaces::socketName()
{
    return QStringLiteral("com.lowmarsh.kolvane.openPicture");
}

QString InstancePlaces::defaultRuntimeRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

namespace {

std::optional<InstancePlaces> placesUnder(const QString &runtimeRoot)
{
    // A relative root would depend on the working directory, and two copies could then miss each
    // other.
    if (runtimeRoot.isEmpty() || !QDir::isAbsolutePath(runtimeRoot))
        return std::nullopt;
    InstancePlaces places;
    places.folder = QDir::cleanPath(runtimeRoot) + QStringLiteral("/Kolvane");
    places.socketPath = places.folder + QLatin1Char('/') + InstancePlaces::socketName();
    places.lockPath = places.socketPath + QStringLiteral(".lock");
    return places;
}

} // namespace

bool InstancePlaces::primaryRunning(const QString &runtimeRoot)
{
    const std::optional<InstancePlaces> places = placesUnder(runtimeRoot);
    if (!places)
        return false;
    QLockFile lock(places->lockPath);
    qint64 pid = 0;
    if (!lock.getLockInfo(&pid, nullptr, nullptr) || pid <= 0 || pid == qint64(::getpid()))
        return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but may
    // not be signalled by this user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::optional<InstancePlaces> InstancePlaces::prepare(const QString &runtimeRoot)
{
    std::optional<InstancePlaces> made = placesUnder(runtimeRoot);
    if (!made)
        return std::nullopt;
    InstancePlaces places = *made;
    // Measured in encoded bytes and before mkdir, so a path that is too long leaves no folder
    // behind.
    if (QFile::encodeName(places.socketPath).size() > maxSocketPathBytes)
        return std::nullopt;

    const QByteArray folder = QFile::encodeName(places.folder);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // lstat, so a link planted in the folder's place is seen as a link and never followed.
    struct stat info {};
    if (::lstat(folder.constData(), &info) != 0)
        return std::nullopt;
    // This must come before chmod, which follows links and would change the mode of the target.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.constData(), 0700) != 0)
        return std::nullopt;
    return places;
}
