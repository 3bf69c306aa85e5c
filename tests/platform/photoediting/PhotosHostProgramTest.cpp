/*
 * Runs the host program as a process of its own and checks which arguments it refuses, with which
 * exit code, and where it takes its editor module from. A test makes a photo library under the
 * run's root, takes a snapshot of it, starts the host through a HostRun and compares the library
 * again afterwards. The snapshot has to come before the start it guards, and the comparison after
 * the process has ended. Module lookup is tried with copies of the host in trees of their own,
 * because the place is worked out from the host's own file.
 */
#include "HostRun.h"
#include "support/TestImages.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

// A command line and a text that standard error must contain. The text may be just the start of a
// message, as "The library has no photo" is.
struct Refusal {
    const char *name;
    QStringList arguments;
    QString reason;
};

// The host program and the test editor module copied into a tree of their own: the module
// where the host looks, relative to its own file, or elsewhere.
QString copiedHost(const QString &tree, bool withModule)
{
    // The host goes to bin and the module to lib/kolvane/plugins in the same tree, so from the
    // host's folder the module is at ../lib/kolvane/plugins.
    EXPECT_TRUE(QDir().mkpath(tree + QStringLiteral("/bin")));
    EXPECT_TRUE(QFile::copy(QStringLiteral(KOLVANE_PHOTOS_HOST), tree + QStringLiteral("/bin/kolvane-photos-host")));
    // The copy has to be executable by its owner or it could not be started.
    QFile::setPermissions(tree + QStringLiteral("/bin/kolvane-photos-host"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Without the module not even the lib folder is made. The path returned is the host's in both
    // cases.
    if (withModule) {
        EXPECT_TRUE(QDir().mkpath(tree + QStringLiteral("/lib/kolvane/plugins")));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KOLVANE_TEST_MODULE_EDITOR), tree + QStringLiteral("/lib/kolvane/plugins/kolvane-photos.so")));
    }
    return tree + QStringLiteral("/bin/kolvane-photos-host");
}

} // namespace

TEST(PhotosHostProgram, RefusesAnythingButAnEditablePictureAndWritesNothing)
{
    HostRun run;
    const PhotoFixtures::Library fixture = PhotoFixtures::make(run.libraryRoot());
    const QString usage = QStringLiteral("usage: kolvane-photos-host [--] ASSET-ID");
    const QString shared = fixture.ids.value(QStringLiteral("Shared.jpg"));
    const QString red = fixture.ids.value(QStringLiteral("Red.png"));
    // The first five rows fail on the form of the command line and get the usage text; the others
    // are well formed and fail on what the id names. In "a path", mid(6) drops the six characters
    // of "asset/" so that the rest can follow "../../". The escape character 0x1b must be printed
    // as "?", or a terminal showing the message would act on it.
    const QList<Refusal> refusals{
        {"no argument", {}, usage},
        {"an option", {QStringLiteral("--x")}, usage},
        {"an option after the id", {red, QStringLiteral("--x")}, usage},
        {"two ids", {QStringLiteral("--"), red, red}, usage},
        {"an empty id", {QStringLiteral("--"), QString()}, usage},
        {"an unknown id", {QStringLiteral("--"), QStringLiteral("asset/00000000-0000-0000-0000-000000000000")},
         QStringLiteral("The library has no photo “asset/00000000-0000-0000-0000-000000000000”.")},
        {"a path", {QStringLiteral("--"), QStringLiteral("asset/../../") + red.mid(6)}, QStringLiteral("The library has no photo")},
        {"an id with a control character", {QStringLiteral("--"), QStringLiteral("asset/\x1b[2J")},
         QStringLiteral("The library has no photo “asset/?[2J”.")},
        {"a lower-case id", {QStringLiteral("--"), red.toLower()}, QStringLiteral("The library has no photo")},
        {"a read-only photo", {QStringLiteral("--"), shared}, QStringLiteral("The photo “Shared.jpg” may not be edited.")},
        {"a video", {QStringLiteral("--"), fixture.ids.value(QStringLiteral("Clip.mp4"))},
         QStringLiteral("“Clip.mp4” is a video: Kolvane Photos edits pictures only.")},
    };
    const QHash<QString, QByteArray> before = librarySnapshot(fixture.root);
    // Two empty snapshots would be equal, and the comparison at the end would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        HostRun &program = run;
        program.start(refusal.arguments);
        // Every refusal ends with code 2, whether the arguments or the photo were at fault.
        EXPECT_EQ(program.finish(), 2);
        EXPECT_TRUE(program.standardError().contains(refusal.reason)) << program.standardError().toStdString();
    }
    // One comparison after the loop covers all the rows, as none of them may write.
    EXPECT_EQ(librarySnapshot(fixture.root), before);
    EXPECT_TRUE(QDir(fixture.root + QStringLiteral("/pending")).isEmpty());
}

TEST(PhotosHostProgram, LoadsItsEditorOnlyFromBesideItsOwnFile)
{
    HostRun run;
    const PhotoFixtures::Library fixture = PhotoFixtures::make(run.libraryRoot());
    const QString red = fixture.ids.value(QStringLiteral("Red.png"));
    // An editor planted in the current folder, on Qt's plug-in path and the library path is
    // never taken: the host, with none beside it, refuses.
    const QString planted = TestImages::freshFolder(QStringLiteral("planted"));
    // The editor is planted twice: directly in the folder, and under the same subfolders the host
    // uses, so a lookup relative to the current folder would find one as well.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOLVANE_TEST_MODULE_EDITOR), planted + QStringLiteral("/kolvane-photos.so")));
    ASSERT_TRUE(QDir().mkpath(planted + QStringLiteral("/lib/kolvane/plugins")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOLVANE_TEST_MODULE_EDITOR), planted + QStringLiteral("/lib/kolvane/plugins/kolvane-photos.so")));
    // Cleaned because the expected message quotes this path exactly.
    const QString bare = QDir::cleanPath(TestImages::freshFolder(QStringLiteral("bare-tree")));
    const QString bareHost = copiedHost(bare, false);
    {
        HostRun &program = run;
        // The planted folder is the current folder and is named by all three variables at once, so
        // any one of these ways in would show.
        program.start({QStringLiteral("--"), red}, QStringLiteral("offscreen"), bareHost, planted,
                      {{QStringLiteral("QT_PLUGIN_PATH"), planted}, {QStringLiteral("LD_LIBRARY_PATH"), planted},
                       {QStringLiteral("KOLVANE_PHOTOS_MODULE"), planted + QStringLiteral("/kolvane-photos.so")}});
        // The message is waited for while the process runs, because here it does not end by
        // itself.
        EXPECT_TRUE(program.waitForError(QStringLiteral("There is no photo editing module at “%1/lib/kolvane/plugins/kolvane-photos.so”.").arg(bare)))
            << program.standardError().toStdString();
        // Asking for the folder covers both planted copies.
        EXPECT_FALSE(program.maps(planted));
        // It waits on its alert for the user.
        program.kill();
    }
    // With the editor beside it, the same host takes that one.
    const QString tree = QDir::cleanPath(TestImages::freshFolder(QStringLiteral("tree")));
    const QString host = copiedHost(tree, true);
    // Taken anew for the second run, the one that really opens the photo.
    const QHash<QString, QByteArray> before = librarySnapshot(fixture.root);
    {
        HostRun &program = run;
        program.start({QStringLiteral("--"), red}, QStringLiteral("offscreen"), host, planted,
                      {{QStringLiteral("QT_PLUGIN_PATH"), planted}});
        const QString module = tree + QStringLiteral("/lib/kolvane/plugins/kolvane-photos.so");
        QElapsedTimer timer;
        timer.start();
        // Looks every 50 ms for at most 15 seconds, and gives up early if the host has ended.
        while (!program.maps(module) && program.running() && timer.elapsed() < 15000)
            QThread::msleep(50);
        // The loop also ends on timeout or exit, so the mapping is checked once more.
        EXPECT_TRUE(program.maps(module)) << program.standardError().toStdString();
        EXPECT_FALSE(program.maps(planted));
        // Killed mid-session: nothing of the library changed.
        program.kill();
    }
    EXPECT_EQ(librarySnapshot(fixture.root), before);
}
