/*
 * Checks the per-user temp folder on a real file system: how it is made, taken again and refused.
 * The fixture points TMPDIR at a fresh directory for each test, so the expected path, which ends
 * in the user id, starts out absent. The tests then call the look-ups and inspect or alter what
 * lies at that path.
 */
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the temp folder at a fresh one for the test.
class TemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_root.path()));
        m_path = m_root.path() + QStringLiteral("/kolvane-") + QString::number(::getuid());
    }
    void TearDown() override { qputenv("TMPDIR", m_previous); }

    static mode_t mode(const QString &path)
    {
        struct stat info {};
        // lstat rather than stat, so a symbolic link would be reported as itself and not as its
        // target.
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // Drops the file type but keeps the set-id and sticky bits, so a stray one would fail the
        // comparison with 0700.
        return info.st_mode & 07777;
    }

    QTemporaryDir m_root;
    QString m_path;

private:
    QByteArray m_previous;
};

TEST_F(TemporaryFolder, MadeOwnerOnlyAndTakenAgain)
{
    const Result<QString> made = StandardFolders::temporaryFolder();
    ASSERT_TRUE(made.has_value()) << made.error().message.toStdString();
    EXPECT_EQ(*made, m_path);
    EXPECT_EQ(mode(m_path), mode_t(0700));
    const Result<QString> again = StandardFolders::temporaryFolder();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *made);
}

TEST_F(TemporaryFolder, RefusesWhatIsNoPrivateFolderOfOurs)
{
    QDir().mkdir(m_root.filePath(QStringLiteral("elsewhere")));
    // The last case needs chmod after mkdir because the umask cuts mkdir's mode: under 077, 0755
    // would become 0700.
    const struct {
        const char *name;
        std::function<void(const QString &)> plant;
    } cases[] = {
        {"link", [&](const QString &path) { QFile::link(m_root.filePath(QStringLiteral("elsewhere")), path); }},
        {"file", [](const QString &path) { QFile file(path); (void)file.open(QIODevice::WriteOnly); }},
        {"open folder", [](const QString &path) { ::mkdir(QFile::encodeName(path).constData(), 0755); ::chmod(QFile::encodeName(path).constData(), 0755); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(m_path);
        EXPECT_FALSE(StandardFolders::temporaryFolder().has_value());
        // One of these two calls fits what was planted and the other fails without effect, leaving
        // the path free for the next case.
        QFile::remove(m_path);
        QDir().rmdir(m_path);
    }
}

// The look-up the uninstaller uses: never makes the folder, and passes the same check.
TEST_F(TemporaryFolder, TheLookUpMakesNothing)
{
    EXPECT_FALSE(StandardFolders::existingTemporaryFolder());
    EXPECT_FALSE(QFile::exists(m_path));
    ASSERT_TRUE(StandardFolders::temporaryFolder());
    EXPECT_EQ(StandardFolders::existingTemporaryFolder(), m_path);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0755), 0);
    EXPECT_FALSE(StandardFolders::existingTemporaryFolder());
}

} // namespace
