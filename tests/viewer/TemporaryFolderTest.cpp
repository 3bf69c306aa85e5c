/*
 * Checks that each call for a temporary folder makes a new one, named by a UUID, below a folder
 * for its purpose, and that each level is open to its owner alone. The tests work on the real tree
 * under the system's temporary path, told apart by user id, and alter its shared top folder. What
 * they plant there, a link or a looser mode, is therefore taken away again before they end.
 */
#include "viewer/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString base()
{
    return QDir::tempPath() + QStringLiteral("/kolvane-%1").arg(::getuid());
}

// Uses lstat so that a link is reported as itself and not as its target. The mask drops the file
// type but keeps the special bits, so a mode of 0700 means exactly that.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

} // namespace

TEST(TemporaryFolder, EachBatchGetsANewPrivateFolderUnderThePurpose)
{
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const char *purpose : {"Photos", "Dropped", "Shared"}) {
        SCOPED_TRACE(purpose);
        const Result<QString> first = temporaryFolder(QString::fromLatin1(purpose));
        const Result<QString> second = temporaryFolder(QString::fromLatin1(purpose));
        ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
        ASSERT_TRUE(second.has_value());
        EXPECT_NE(*first, *second);
        const QDir folder(*first);
        EXPECT_TRUE(uuid.match(folder.dirName()).hasMatch()) << first->toStdString();
        EXPECT_EQ(QFileInfo(*first).path(), base() + QStringLiteral("/Kolvane/") + QString::fromLatin1(purpose));
        for (const QString &level : {*first, QFileInfo(*first).path(), base() + QStringLiteral("/Kolvane")})
            EXPECT_EQ(modeOf(level), 0700u) << level.toStdString();
    }
    // A purpose is one name, never a path.
    const Result<QString> odd = temporaryFolder(QStringLiteral("../../x"));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(QFileInfo(*odd).path(), base() + QStringLiteral("/Kolvane/x"));
}

TEST(TemporaryFolder, ALinkOrAnotherFolderPlantedOnTheWayFailsAndWritesNothing)
{
    ASSERT_TRUE(temporaryFolder(QStringLiteral("Photos")).has_value());
    const QString kolvane = base() + QStringLiteral("/Kolvane");
    const QString elsewhere = QDir::tempPath() + QStringLiteral("/elsewhere");
    // The link's target already holds a `Photos` folder, so a call that followed the link would
    // succeed and leave a folder inside it, which the emptiness check would catch.
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/Photos")));
    ASSERT_TRUE(QDir(kolvane).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, kolvane));
    const Result<QString> throughLink = temporaryFolder(QStringLiteral("Photos"));
    EXPECT_FALSE(throughLink.has_value());
    EXPECT_TRUE(QDir(elsewhere + QStringLiteral("/Photos")).isEmpty());
    ASSERT_TRUE(QFile::remove(kolvane));

    // A folder others may enter is not taken either.
    ASSERT_TRUE(QDir().mkpath(kolvane));
    // The mode is set outright because the one mkpath gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(kolvane).constData(), 0755), 0);
    EXPECT_FALSE(temporaryFolder(QStringLiteral("Shared")).has_value());
    // The same folder is accepted once its mode is 0700, so the mode alone was the reason for the
    // refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(kolvane).constData(), 0700), 0);
    EXPECT_TRUE(temporaryFolder(QStringLiteral("Shared")).has_value());
}
