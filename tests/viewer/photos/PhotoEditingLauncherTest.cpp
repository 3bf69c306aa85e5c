// Edit in Kolvane Photos: the launcher starts the host program beside this one, detached.
#include "documents/support/ScriptedPrompter.h"
#include "objects/PhotoRef.h"
#include "platform/photoediting/HostRun.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"
#include "viewer/photos/PhotoEditingLauncher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <csignal>

namespace {

// The command line of a running process, by argument.
QStringList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &part : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Whether the process has ended (a detached one is not ours to reap: an ended one that its
// parent has not reaped yet counts as ended).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// The fixture library where the program looks for the user's library, made once per process.
PhotoFixtures::Library &defaultLibrary()
{
    static PhotoFixtures::Library fixture = PhotoFixtures::make(PhotoLibrary::defaultRoot());
    return fixture;
}

// The command line of a running process once it has one (a detached start may still be on its
// way to exec).
QStringList commandLineOnceStarted(qint64 pid, const QString &program)
{
    QStringList seen;
    for (int i = 0; i < 100; ++i) {
        seen = commandLine(pid);
        if (!seen.isEmpty() && seen.first() == program)
            break;
        waitFor(20);
    }
    return seen;
}

bool waitForEnd(qint64 pid, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!ended(pid) && timer.elapsed() < milliseconds)
        waitFor(50);
    return ended(pid);
}

} // namespace

TEST(PhotoEditingLauncher, AFailedStartIsShownAndStartsNothing)
{
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("OK"));
    PhotoEditingLauncher::setHostProgramForTests(TestImages::freshFolder(QStringLiteral("no-host")) + QStringLiteral("/kolvane-photos-host"));
    const std::optional<qint64> pid = PhotoEditingLauncher::edit(PhotoRef{QStringLiteral("asset/X"), QStringLiteral("all")});
    PhotoEditingLauncher::setHostProgramForTests({});
    EXPECT_FALSE(pid.has_value());
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("Kolvane Photos could not be started.")});
}

TEST(PhotoEditingLauncher, StartsTheHostBesideTheProgramWithTheIdAsOneArgument)
{
    PhotoFixtures::Library &fixture = defaultLibrary();
    const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/kolvane-photos-host");
    const QString red = fixture.ids.value(QStringLiteral("Red.png"));
    // A photo of the library: the host stays for the session (here it is ended from outside).
    const std::optional<qint64> pid = PhotoEditingLauncher::edit(PhotoRef{red, QStringLiteral("all")});
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(commandLineOnceStarted(*pid, host), (QStringList{host, QStringLiteral("--"), red}));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(*pid)).symLinkTarget(), host);
    ::kill(pid_t(*pid), SIGKILL);
    EXPECT_TRUE(waitForEnd(*pid, 15000));

    // Whatever an id holds, it reaches the host as the one argument after "--", and no shell
    // sees it: the library has no such photo, so the host refuses and ends by itself.
    const QString hostile = QStringLiteral("--x; touch pwned $(touch pwned) `touch pwned`");
    const std::optional<qint64> refused = PhotoEditingLauncher::edit(PhotoRef{hostile, QStringLiteral("all")});
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(waitForEnd(*refused, 15000));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/pwned")));
}

#ifdef KOLVANE_PHOTOS_MODULE
TEST(PhotoEditingLauncherUnderX11, EditsAPhotoInTheRealHostUntilDone)
{
    PhotoFixtures::Library &fixture = defaultLibrary();
    const QString id = fixture.ids.value(QStringLiteral("Large.jpg"));
    const PhotoAsset original = *fixture.library->fetchAsset(id);
    const QString originalPath = *fixture.library->originalPath(original);
    QFile file(originalPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = file.readAll();
    file.close();
    const QList<QString> order = fixture.library->fetchAssets(PhotoFetchOptions{}).page(0, 100);

    const std::optional<qint64> pid = PhotoEditingLauncher::edit(PhotoRef{id, fixture.winterAlbum});
    ASSERT_TRUE(pid.has_value());
    const QStringList windows = HostRun::windowsOf(*pid);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(HostRun::windowName(windows.first()), QStringLiteral("Large.jpg — Kolvane Photos"));
    const QRect geometry = HostRun::windowGeometry(windows.first());
    waitFor(1500);
    const QPoint centre = geometry.center();
    HostRun::drag({centre + QPoint(-120, -40), centre + QPoint(-60, -10), centre, centre + QPoint(60, 20), centre + QPoint(120, 40)});
    waitFor(300);
    HostRun::clickAt(QPoint(geometry.right() - 52, geometry.top() + 35));
    ASSERT_TRUE(waitForEnd(*pid, 30000));

    PhotoLibrary reopened(fixture.root);
    const std::optional<PhotoAsset> edited = reopened.fetchAsset(id);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->currentVersion, 1);
    ASSERT_TRUE(edited->adjustment.has_value());
    EXPECT_EQ(edited->adjustment->formatIdentifier, QStringLiteral("com.lowmarsh.kolvane"));
    EXPECT_EQ(edited->adjustment->data, QByteArray("Edited in Kolvane"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), originalBytes);
    const QImage was(originalPath);
    const QImage now(*reopened.currentPath(*edited));
    ASSERT_EQ(now.size(), was.size());
    int changed = 0;
    for (int y = 0; y < was.height(); y += 4)
        for (int x = 0; x < was.width(); x += 4)
            changed += qAbs(qGray(now.pixel(x, y)) - qGray(was.pixel(x, y))) > 40;
    EXPECT_GT(changed, 50);
    EXPECT_EQ(reopened.fetchAssets(PhotoFetchOptions{}).page(0, 100), order);
    EXPECT_EQ(reopened.fetchAssets(fixture.winterAlbum, PhotoFetchOptions{}).page(0, 100), QList<QString>{id});
}
#endif
