// Removing named items without following links: a link goes as a link, its target stays; a
// link on the way removes nothing; a base given as a link is used as it is.
#include "platform/NoFollowRemoval.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ASSERT inside returns from this helper alone; the calling test runs on even when the file
// could not be opened. Missing parent folders are made first, so a test can name a deep path in
// one call.
void write(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// lstat looks at the entry itself, so a dangling link counts as present. A check that followed
// links would report on the target instead.
bool present(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

class NoFollowRemovalTest : public ::testing::Test {
protected:
    // The hook is set through a static call and outlives the test that set it, while its lambda
    // uses the fixture's folder. Clearing it here keeps injected failures out of the tests that
    // follow.
    void TearDown() override { NoFollowRemoval::failForTesting({}); }
    QTemporaryDir dir;
    QString at(const QString &relative) const { return dir.filePath(relative); }
};

TEST_F(NoFollowRemovalTest, AFolderGoesWithItsContentsButNotWhatItsLinksName)
{
    write(at("base/Kolvane/a/b/c.txt"));
    write(at("base/Kolvane/top.txt"));
    write(at("outside/keep.txt"), "kept");
    // One link names a folder, one a file and one nothing. Following either of the first two would
    // reach outside/keep.txt.
    ASSERT_TRUE(QFile::link(at("outside"), at("base/Kolvane/a/to-outside")));
    ASSERT_TRUE(QFile::link(at("outside/keep.txt"), at("base/Kolvane/file-link")));
    ASSERT_TRUE(QFile::link(at("nowhere"), at("base/Kolvane/dangling")));

    const NoFollowRemoval::Outcome outcome = NoFollowRemoval::remove(at("base"), {QStringLiteral("Kolvane")});
    EXPECT_TRUE(outcome.found);
    EXPECT_TRUE(outcome.removed);
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_FALSE(present(at("base/Kolvane")));
    EXPECT_TRUE(present(at("base")));
    // Reading the bytes back also catches a file that was emptied or rewritten, which a check for
    // presence would miss.
    QFile kept(at("outside/keep.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

TEST_F(NoFollowRemovalTest, TheItemItselfALinkGoesAsALink)
{
    write(at("target/inside.txt"));
    QDir().mkpath(at("base"));
    ASSERT_TRUE(QFile::link(at("target"), at("base/Kolvane")));
    const NoFollowRemoval::Outcome outcome = NoFollowRemoval::remove(at("base"), {QStringLiteral("Kolvane")});
    EXPECT_TRUE(outcome.removed);
    EXPECT_FALSE(present(at("base/Kolvane")));
    EXPECT_TRUE(present(at("target/inside.txt")));
}

TEST_F(NoFollowRemovalTest, ALinkOnTheWayRemovesNothing)
{
    write(at("elsewhere/packages/x.xml"));
    QDir().mkpath(at("base"));
    // Followed as a plain path, base/mime/packages/x.xml does exist, so an unfound result means
    // the walk stopped at the first name. Such a link counts as not found, not as a failure.
    ASSERT_TRUE(QFile::link(at("elsewhere"), at("base/mime")));
    const NoFollowRemoval::Outcome outcome =
        NoFollowRemoval::remove(at("base"), {QStringLiteral("mime"), QStringLiteral("packages"), QStringLiteral("x.xml")});
    EXPECT_FALSE(outcome.found);
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_TRUE(present(at("elsewhere/packages/x.xml")));
}

TEST_F(NoFollowRemovalTest, ABaseGivenAsALinkIsUsedAsItIs)
{
    write(at("real/Kolvane/f"));
    ASSERT_TRUE(QFile::link(at("real"), at("base-link")));
    // The rule against links covers the names below the base, not the base: the item goes from the
    // real folder and the link to that folder stays.
    EXPECT_TRUE(NoFollowRemoval::remove(at("base-link"), {QStringLiteral("Kolvane")}).removed);
    EXPECT_FALSE(present(at("real/Kolvane")));
    EXPECT_TRUE(present(at("base-link")));
}

TEST_F(NoFollowRemovalTest, NamesThatAreNotSingleComponentsAreRefused)
{
    write(at("base/sub/f"));
    write(at("other/f"));
    // Joined to the base as plain text, "sub/f" and "../other" would name things that exist here,
    // so the refusal has to come from the form of the name.
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("sub/f"),
                                QStringLiteral("../other")}) {
        const NoFollowRemoval::Outcome outcome = NoFollowRemoval::remove(at("base"), {name});
        EXPECT_FALSE(outcome.found) << name.toStdString();
    }
    EXPECT_TRUE(present(at("base/sub/f")));
    EXPECT_TRUE(present(at("other/f")));
    EXPECT_FALSE(NoFollowRemoval::remove(at("missing"), {QStringLiteral("x")}).found);
    EXPECT_FALSE(NoFollowRemoval::remove(at("base"), {QStringLiteral("missing")}).found);
}

TEST_F(NoFollowRemovalTest, AFailureNamesThePathAndTheRestGoesOn)
{
    write(at("base/Kolvane/stuck/f"));
    write(at("base/Kolvane/free/g"));
    // The hook receives the full path and returns an errno value, with 0 letting the removal go
    // ahead.
    NoFollowRemoval::failForTesting([&](const QString &path) { return path == at("base/Kolvane/stuck/f") ? EACCES : 0; });
    const NoFollowRemoval::Outcome outcome = NoFollowRemoval::remove(at("base"), {QStringLiteral("Kolvane")});
    EXPECT_TRUE(outcome.found);
    EXPECT_FALSE(outcome.removed);
    // The folders stuck and Kolvane must stay too, since they are not empty, yet they add no
    // failures of their own; the list holds just the path where the trouble began.
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures.first().path, at("base/Kolvane/stuck/f"));
    EXPECT_FALSE(outcome.failures.first().error.isEmpty());
    EXPECT_FALSE(present(at("base/Kolvane/free")));
    EXPECT_TRUE(present(at("base/Kolvane/stuck/f")));
}

TEST_F(NoFollowRemovalTest, OnlyOurOwnRegularFilesGoFromTheSharedArea)
{
    write(at("tmp/Kolvane-a.png"));
    QDir().mkpath(at("tmp/Kolvane-dir.png"));
    ASSERT_TRUE(QFile::link(at("tmp/Kolvane-a.png"), at("tmp/Kolvane-link.png")));
    // The link has the right owner and points to a regular file of the same user, so a check made
    // through the link would accept it.
    EXPECT_FALSE(NoFollowRemoval::removeOwnedFile(at("tmp"), QStringLiteral("Kolvane-link.png"), ::getuid()).found);
    EXPECT_FALSE(NoFollowRemoval::removeOwnedFile(at("tmp"), QStringLiteral("Kolvane-dir.png"), ::getuid()).found);
    // Asking for a different uid than the file's own plays the part of another user's file, with
    // no second account needed.
    EXPECT_FALSE(NoFollowRemoval::removeOwnedFile(at("tmp"), QStringLiteral("Kolvane-a.png"), ::getuid() + 1).found);
    EXPECT_TRUE(present(at("tmp/Kolvane-a.png")));
    EXPECT_TRUE(NoFollowRemoval::removeOwnedFile(at("tmp"), QStringLiteral("Kolvane-a.png"), ::getuid()).removed);
    EXPECT_FALSE(present(at("tmp/Kolvane-a.png")));
    // The link dangles by now, which present() still counts as there.
    EXPECT_TRUE(present(at("tmp/Kolvane-link.png")));
}

} // namespace
