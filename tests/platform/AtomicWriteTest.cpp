/*
 * Checks replacing a file and adding a new one against the real file system: writes cut short,
 * links, missing or locked folders and names already taken. Each test works in a folder of its own
 * and looks at both the returned result and what is left on disk. Limits, signal handlers and
 * folder locks are put back straight after the calls under test, before their results are checked,
 * so a failed check does not leave them in force.
 */
#include "platform/AtomicWrite.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a comparison with expected text fails for a
// missing file as well.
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
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write return an error instead.
    auto *handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so an ordinary user may raise it again afterwards. The 4000 bytes
    // written below do not fit in 1024.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<void> written = writeFileAtomically(path, QByteArray(4000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::fileWriteOutOfSpace);
    EXPECT_EQ(readAll(path), "old");
    // Hidden files are listed too, so a temporary file with a leading dot would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.bin")});
}

TEST(AtomicWrite, LinksStayLinksAndPermissionsStay)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("atomic-link"));
    const QString real = folder + QStringLiteral("/real.bin");
    const QString link = folder + QStringLiteral("/link.bin");
    ASSERT_TRUE(writeFileAtomically(real, "old"));
    // Read for others but not for the group is a mode a newly created file would hardly get by
    // itself, so finding it later shows it was carried over.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(real, mode));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "new");
    // Qt also reports the current user's rights through the User flags. They are masked out
    // because `mode` names only owner and others.
    EXPECT_EQ(QFile::permissions(real) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

// The folders on the way do not exist, and the write has to report that with a message rather than
// succeed.
TEST(AtomicWrite, AMissingFolderFails)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("atomic-missing"));
    const Result<void> written = writeFileAtomically(folder + QStringLiteral("/no/such/file.bin"), "x");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.isEmpty());
}

TEST(AtomicWrite, AFolderThatMayNotBeWrittenGivesTheReason)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("atomic-locked")) + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Read-only keeps out anyone but root; the immutable flag keeps out root too.
    const bool root = ::getuid() == 0;
    // execute returns a negative number when chattr cannot be started, so a system without the
    // tool counts as not locked and the test is skipped.
    const bool locked = root ? QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0
                             : ::chmod(QFile::encodeName(folder).constData(), 0555) == 0;
    if (!locked)
        GTEST_SKIP() << "the folder could not be locked here";
    const Result<void> replaced = writeFileAtomically(folder + QStringLiteral("/a.png"), "x");
    const Result<QString> added = writeNewFile([&] { return folder + QStringLiteral("/b.png"); }, "x");
    // Unlocked before the checks, since a folder left immutable could not be cleared away later.
    // Both results are already held.
    if (root)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    else
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Keeps each call's error, or none if it succeeded, so one loop can check both and a
    // surprising success fails at has_value.
    struct Case {
        const char *what;
        std::optional<Error> error;
        const char *message;
    };
    const Case cases[] = {
        {"replacing", replaced ? std::nullopt : std::optional<Error>(replaced.error()),
         "The file “a.png” couldn’t be saved because you don’t have permission."},
        {"adding", added ? std::nullopt : std::optional<Error>(added.error()),
         "The file “b.png” couldn’t be saved because you don’t have permission."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.error.has_value());
        EXPECT_EQ(c.error->code, ErrorCode::fileWriteNoPermission);
        EXPECT_EQ(c.error->message, QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing left behind";
}

TEST(AtomicWrite, ANewFileNeverReplacesOneAndTakesTheNextFreeName)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("new-file"));
    ASSERT_TRUE(writeFileAtomically(folder + QStringLiteral("/a.png"), "old"));
    // The first name is taken by the time the copy is moved in: the next one is asked for.
    QStringList asked;
    const QStringList names{QStringLiteral("a.png"), QStringLiteral("a 2.png")};
    const Result<QString> written = writeNewFile(
        [&] {
            // The number of names asked so far picks the next: 0 gives "a.png", 1 gives "a 2.png".
            // A third request would get "a 3.png" and fail the comparison with `names`.
            asked << names.value(asked.size(), QStringLiteral("a 3.png"));
            return folder + QLatin1Char('/') + asked.last();
        },
        "new");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, folder + QStringLiteral("/a 2.png"));
    EXPECT_EQ(asked, names);
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.png")), "old");
    EXPECT_EQ(readAll(folder + QStringLiteral("/a 2.png")), "new");
    // A space sorts before a dot, so "a 2.png" is listed first.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"a 2.png", "a.png"}));
    // The usual permissions, not a temporary file's owner-only ones.
    EXPECT_TRUE(QFile::permissions(*written) & QFileDevice::ReadGroup);
}

TEST(AtomicWrite, ANewFileCutShortLeavesNothingBehind)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("new-file-short"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto *handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<QString> written = writeNewFile([&] { return folder + QStringLiteral("/a.png"); }, QByteArray(4000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::fileWriteOutOfSpace);
    EXPECT_EQ(written.error().message, QStringLiteral("The file “a.png” couldn’t be saved because there isn’t enough space."));
    // There was no earlier file under this name, so the folder has to end up empty.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // No name in a missing folder can ever work, so the call must come back with an error and not
    // keep asking for another.
    const Result<QString> nowhere = writeNewFile([&] { return folder + QStringLiteral("/no/such/a.png"); }, "x");
    ASSERT_FALSE(nowhere);
    EXPECT_FALSE(nowhere.error().message.isEmpty());
}

} // namespace
