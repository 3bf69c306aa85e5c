#include "platform/instance/InstancePlaces.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(InstancePlaces, MakesAnOwnerOnlyFolderForTheSocketAndItsLock)
{
    QTemporaryDir root;
    const std::optional<InstancePlaces> places = InstancePlaces::prepare(root.path());
    ASSERT_TRUE(places);
    EXPECT_EQ(places->folder, root.path() + QStringLiteral("/Kolvane"));
    EXPECT_EQ(places->socketPath, places->folder + QStringLiteral("/com.lowmarsh.kolvane.openPicture"));
    EXPECT_TRUE(places->lockPath.startsWith(places->folder + QLatin1Char('/')));
    EXPECT_EQ(modeOf(places->folder), mode_t(0700));

    // A folder of ours that was opened up is closed again.
    ::chmod(QFile::encodeName(places->folder).constData(), 0755);
    ASSERT_TRUE(InstancePlaces::prepare(root.path()));
    EXPECT_EQ(modeOf(places->folder), mode_t(0700));
}

TEST(InstancePlaces, AFolderThatIsNotOursTurnsTheArrangementOff)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Kolvane");

    // A link in the folder's place, even to a good folder of ours, is never followed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_FALSE(InstancePlaces::prepare(root.path()));
    QFile::remove(folder);

    // A plain file in its place.
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(InstancePlaces::prepare(root.path()));
    QFile::remove(folder);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder owned by another user needs root to make";
    ASSERT_TRUE(QDir().mkdir(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    EXPECT_FALSE(InstancePlaces::prepare(root.path()));
    EXPECT_EQ(modeOf(folder), mode_t(0700)) << "someone else's folder is left alone";
}

TEST(InstancePlaces, ASocketPathTooLongForTheAddressTurnsTheArrangementOff)
{
    QTemporaryDir root;
    const QString suffix = QStringLiteral("/Kolvane/com.lowmarsh.kolvane.openPicture");
    const int room = InstancePlaces::maxSocketPathBytes - int(QFile::encodeName(root.path() + suffix).size());
    ASSERT_GT(room, 2);
    const QString fits = root.path() + QLatin1Char('/') + QString(room - 1, QLatin1Char('r'));
    const QString tooLong = fits + QLatin1Char('r');
    ASSERT_TRUE(QDir().mkpath(fits));
    ASSERT_TRUE(QDir().mkpath(tooLong));
    const std::optional<InstancePlaces> places = InstancePlaces::prepare(fits);
    ASSERT_TRUE(places);
    EXPECT_EQ(QFile::encodeName(places->socketPath).size(), InstancePlaces::maxSocketPathBytes);
    EXPECT_FALSE(InstancePlaces::prepare(tooLong));
    EXPECT_FALSE(QFileInfo::exists(tooLong + QStringLiteral("/Kolvane")));
    EXPECT_FALSE(InstancePlaces::prepare(QString()));
}

// A start asks whether a primary runs before it has made anything: only a lock whose process
// lives counts, and the question leaves the place as it was.
TEST(InstancePlaces, APrimaryRunsOnlyWhileItsLocksProcessLives)
{
    QTemporaryDir root;
    EXPECT_FALSE(InstancePlaces::primaryRunning(root.path())) << "no folder";
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/Kolvane"))) << "nothing made";
    EXPECT_FALSE(InstancePlaces::primaryRunning(QString()));

    const std::optional<InstancePlaces> places = InstancePlaces::prepare(root.path());
    ASSERT_TRUE(places);
    {
        // A lock left by a process that has ended.
        QFile stale(places->lockPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("999999999\nkolvane\nhost\n");
    }
    EXPECT_FALSE(InstancePlaces::primaryRunning(root.path()));
    ASSERT_TRUE(QFile::remove(places->lockPath));

    // Another process holding the lock: the test's parent stands in for a running primary.
    {
        QFile held(places->lockPath);
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        held.write(QByteArray::number(qint64(::getppid())) + "\nkolvane\nhost\n");
    }
    EXPECT_TRUE(InstancePlaces::primaryRunning(root.path()));
    EXPECT_TRUE(QFileInfo::exists(places->lockPath)) << "the lock is only read";
}

} // namespace
