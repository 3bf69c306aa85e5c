#include "platform/AtomicWrite.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AtomicWrite, AShortWriteLeavesTheOldFileAndNoLeftovers)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("atomic-short"));
    const QString path = folder + QStringLiteral("/file.bin");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    // Smaller than QFile's buffer, so only the final flush would hit the limit.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto *handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<void> written = writeFileAtomically(path, QByteArray(4000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::fileWriteOutOfSpace);
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.bin")});
}

TEST(AtomicWrite, LinksStayLinksAndPermissionsStay)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("atomic-link"));
    const QString real = folder + QStringLiteral("/real.bin");
    const QString link = folder + QStringLiteral("/link.bin");
    ASSERT_TRUE(writeFileAtomically(real, "old"));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(real, mode));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "new");
    EXPECT_EQ(QFile::permissions(real) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

TEST(AtomicWrite, AMissingFolderFails)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("atomic-missing"));
    const Result<void> written = writeFileAtomically(folder + QStringLiteral("/no/such/file.bin"), "x");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.isEmpty());
}

} // namespace
