// The host program on a real X server, driven from outside with xdotool as a user would: the
// editor module built for it when the build has one, else the test editor copied beside a copy
// of the host.
#include "HostRun.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <csignal>

namespace {

// The bar's buttons in the host window: the menu bar, then the bar with Cancel at the left and
// Done at the right.
QPoint cancelIn(const QRect &window)
{
    // A fixed distance in screen pixels from the window's corner: a window at (100, 100) is
    // clicked at (151, 135). A change to the bar's layout has to be followed here.
    return window.topLeft() + QPoint(51, 35);
}
// Only the Done test calls this, and it is built only with the editor module; the attribute keeps
// other builds free of a warning. QRect::right() is left + width - 1, so a window at x 100 that is
// 800 wide is clicked at x 899 - 52 = 847.
[[maybe_unused]] QPoint doneIn(const QRect &window)
{
    return QPoint(window.right() - 52, window.top() + 35);
}
// The cancel question's buttons, at its bottom right: Discard Changes, then Keep Editing.
QPoint keepEditingIn(const QRect &alert)
{
    // Measured from the bottom right, where the buttons sit, so the size of the alert does not
    // matter.
    return QPoint(alert.right() - 63, alert.bottom() - 24);
}
QPoint discardIn(const QRect &alert)
{
    // On the same line as Keep Editing, 190 - 63 = 127 pixels further left.
    return QPoint(alert.right() - 190, alert.bottom() - 24);
}

// The program to start. A build with the editor module runs the host where it was built; otherwise
// each call makes a fresh tree with a copy of the host and the test editor where the host looks
// for it.
QString hostProgram()
{
#ifdef KOLVANE_PHOTOS_MODULE
    return QStringLiteral(KOLVANE_PHOTOS_HOST);
#else
    const QString tree = QDir::cleanPath(TestImages::freshFolder(QStringLiteral("tree")));
    QDir().mkpath(tree + QStringLiteral("/bin"));
    QDir().mkpath(tree + QStringLiteral("/lib/kolvane/plugins"));
    const QString host = tree + QStringLiteral("/bin/kolvane-photos-host");
    EXPECT_TRUE(QFile::copy(QStringLiteral(KOLVANE_PHOTOS_HOST), host));
    // The owner needs the execute right for the copy to be started.
    QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QFile::copy(QStringLiteral(KOLVANE_TEST_MODULE_EDITOR), tree + QStringLiteral("/lib/kolvane/plugins/kolvane-photos.so")));
    return host;
#endif
}

// Gives each test a library of its own and a snapshot of it from before any host runs. The
// window's geometry is read once, in open(), so the click positions hold only while the window
// stays where it is.
class PhotosHostProgramUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = PhotoFixtures::make(run.libraryRoot());
        before = librarySnapshot(fixture.root);
    }
    // Starts the host on the photo and waits for its window.
    void open(const QString &name)
    {
        // "--" ends the options, so what follows is taken as the photo's id.
        run.start({QStringLiteral("--"), fixture.ids.value(name)}, QStringLiteral("xcb"), hostProgram());
        const QStringList windows = HostRun::windowsOf(run.pid());
        // Checked before first(), which must not be called on an empty list.
        ASSERT_EQ(windows.size(), 1) << run.standardError().toStdString();
        window = windows.first();
        EXPECT_EQ(HostRun::windowName(window), name + QStringLiteral(" — Kolvane Photos"));
        geometry = HostRun::windowGeometry(window);
        // The editor fits its picture a turn after it starts.
        waitFor(1500);
    }
    // A stroke across the middle of the canvas.
    void stroke() const
    {
        // Five points through the centre, 240 pixels wide and 80 high in all, so the drag stays
        // clear of the bar at the top.
        const QPoint centre = geometry.center();
        HostRun::drag({centre + QPoint(-120, -40), centre + QPoint(-60, -10), centre, centre + QPoint(60, 20),
                       centre + QPoint(120, 40)});
        waitFor(300);
    }
    // The cancel question, once it shows.
    std::optional<QRect> question() const
    {
        // Up to 50 looks with 100 ms between them. The first window of the process that is not the
        // host window is taken for the question.
        for (int i = 0; i < 50; ++i) {
            for (const QString &shown : HostRun::windowsOf(run.pid(), 1000)) {
                if (shown != window)
                    return HostRun::windowGeometry(shown);
            }
            waitFor(100);
        }
        // No question in time: callers assert on the value before they click at a place inside it.
        return std::nullopt;
    }

    // Declared before the fixture, whose library lies under this run's root, so it is destroyed
    // after it.
    HostRun run;
    PhotoFixtures::Library fixture;
    // Keyed by the path relative to the library's root; the Done test looks up the original's
    // bytes that way.
    QHash<QString, QByteArray> before;
    QString window;
    QRect geometry;
};

} // namespace

// At twice the scale on this Full HD screen (960 × 540 points) the window lies inside the screen.
TEST_F(PhotosHostProgramUnderX11, AtTwiceTheScaleTheWindowLiesInsideTheScreen)
{
    // Started here and not through open(), because the scale factor has to be in the host's
    // environment.
    run.start({QStringLiteral("--"), fixture.ids.value(QStringLiteral("Large.jpg"))}, QStringLiteral("xcb"), hostProgram(), {},
              {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    const QStringList windows = HostRun::windowsOf(run.pid());
    ASSERT_EQ(windows.size(), 1) << run.standardError().toStdString();
    waitFor(1000);
    const QRect frame = HostRun::windowGeometry(windows.first());
    EXPECT_FALSE(frame.isEmpty());
    // The geometry comes in screen pixels, so the bounds are 1920 × 1080 and not the 960 × 540
    // points the program sees.
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

TEST_F(PhotosHostProgramUnderX11, CancelWithoutAChangeExitsAtOnceAndWritesNothing)
{
    open(QStringLiteral("Red.png"));
    HostRun::clickAt(cancelIn(geometry));
    // Cancel ends with 1, whether or not it had to ask; 0 stands for a saved edit and 2 for a
    // refusal.
    EXPECT_EQ(run.finish(), 1) << run.standardError().toStdString();
    EXPECT_EQ(librarySnapshot(fixture.root), before);
    // The folders the shared code derives are the program's own ("Kolvane"), none named after
    // the host.
    EXPECT_TRUE(QFileInfo(run.home() + QStringLiteral("/cache/Kolvane")).isDir());
    // Hidden entries are included and all subfolders walked, so a settings or cache folder at any
    // depth is seen. The whole path is searched, not just the last name.
    QDirIterator all(run.home(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_FALSE(all.next().contains(QStringLiteral("kolvane-photos-host"))) << all.filePath().toStdString();
}

TEST_F(PhotosHostProgramUnderX11, CancelAfterAStrokeAsksKeepEditingStaysDiscardExitsOne)
{
    open(QStringLiteral("Large.jpg"));
    // Without a change Cancel would exit at once and there would be no question to answer.
    stroke();
    HostRun::clickAt(cancelIn(geometry));
    std::optional<QRect> alert = question();
    ASSERT_TRUE(alert.has_value());
    HostRun::clickAt(keepEditingIn(*alert));
    waitFor(500);
    EXPECT_TRUE(run.running());
    // The question is gone and the window left is the same one, not a new one.
    EXPECT_EQ(HostRun::windowsOf(run.pid()), QStringList{window});

    // Cancel asks again: the earlier Keep Editing is not remembered as an answer.
    HostRun::clickAt(cancelIn(geometry));
    alert = question();
    ASSERT_TRUE(alert.has_value());
    HostRun::clickAt(discardIn(*alert));
    EXPECT_EQ(run.finish(), 1) << run.standardError().toStdString();
    EXPECT_EQ(librarySnapshot(fixture.root), before);
    EXPECT_TRUE(QDir(fixture.root + QStringLiteral("/pending")).isEmpty());
}

TEST_F(PhotosHostProgramUnderX11, AnEditorThatCannotBeLoadedIsShownToTheUser)
{
    // A copy of the host with no module beside it.
    const QString tree = QDir::cleanPath(TestImages::freshFolder(QStringLiteral("bare")));
    QDir().mkpath(tree + QStringLiteral("/bin"));
    const QString host = tree + QStringLiteral("/bin/kolvane-photos-host");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOLVANE_PHOTOS_HOST), host));
    QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    run.start({QStringLiteral("--"), fixture.ids.value(QStringLiteral("Red.png"))}, QStringLiteral("xcb"), host);
    const QStringList windows = HostRun::windowsOf(run.pid());
    ASSERT_EQ(windows.size(), 1) << run.standardError().toStdString();
    EXPECT_EQ(HostRun::windowName(windows.first()), QStringLiteral("Kolvane Photos"));
    EXPECT_TRUE(run.standardError().contains(QStringLiteral("There is no photo editing module at “%1/lib/kolvane/plugins/kolvane-photos.so”.").arg(tree)));
    // Only when the variable names a folder. ImageMagick's import grabs the root window cropped to
    // the alert: 400 × 150 at (300, 200) becomes "400x150+300+200". Its exit code is not looked
    // at, so a missing tool does not fail the test.
    if (const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS"); !folder.isEmpty()) {
        waitFor(300);
        const QRect alert = HostRun::windowGeometry(windows.first());
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                                   QStringLiteral("%1x%2+%3+%4").arg(alert.width()).arg(alert.height()).arg(alert.x()).arg(alert.y()),
                                                   folder + QStringLiteral("/photo-editing-no-module.png")});
    }
    // OK ends the program with the refusal's code.
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    // The geometry is in screen pixels while the button's place grows with the scale, so the
    // offset is multiplied: 50 and 24 pixels at scale 1, 100 and 48 at scale 2.
    HostRun::clickAt(HostRun::windowGeometry(windows.first()).bottomRight() - QPoint(50, 24) * scale);
    EXPECT_EQ(run.finish(), 2);
    EXPECT_EQ(librarySnapshot(fixture.root), before);
}

TEST_F(PhotosHostProgramUnderX11, KilledMidSessionTheLibraryStaysAsItWas)
{
    open(QStringLiteral("Large.jpg"));
    stroke();
    ::kill(pid_t(run.pid()), SIGKILL);
    // A killed process has no exit code of its own. SIGKILL cannot be caught, so the host had no
    // chance to tidy up before the library is compared.
    EXPECT_EQ(run.finish(), std::nullopt);
    EXPECT_EQ(librarySnapshot(fixture.root), before);
    // A second library object reads the state from disk, as the next program to open it would.
    PhotoLibrary reopened(fixture.root);
    const std::optional<PhotoAsset> asset = reopened.fetchAsset(fixture.ids.value(QStringLiteral("Large.jpg")));
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->currentVersion, 0);
}

#ifdef KOLVANE_PHOTOS_MODULE
TEST_F(PhotosHostProgramUnderX11, DoneAfterAStrokeCommitsTheRenderedPictureAndExitsZero)
{
    const QString id = fixture.ids.value(QStringLiteral("Large.jpg"));
    const PhotoAsset original = *fixture.library->fetchAsset(id);
    const QString originalPath = *fixture.library->originalPath(original);
    // The snapshot's keys are relative paths. A key that is missing gives an empty array, which
    // the next line catches before it can be mistaken for the original's content.
    const QByteArray originalBytes = before.value(QDir(fixture.root).relativeFilePath(originalPath));
    ASSERT_FALSE(originalBytes.isEmpty());
    // The first hundred ids in their order, to show later that an edit does not move a photo in
    // the list.
    const QStringList order = fixture.library->fetchAssets(PhotoFetchOptions{}).page(0, 100);

    open(QStringLiteral("Large.jpg"));
    stroke();
    HostRun::clickAt(doneIn(geometry));
    // The commit is complete only when the host has exited, so the library is reopened after this.
    EXPECT_EQ(run.finish(), 0) << run.standardError().toStdString();

    PhotoLibrary reopened(fixture.root);
    const std::optional<PhotoAsset> edited = reopened.fetchAsset(id);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->currentVersion, 1);
    EXPECT_EQ(edited->currentType, QStringLiteral("public.jpeg"));
    ASSERT_TRUE(edited->adjustment.has_value());
    EXPECT_EQ(*edited->adjustment, (PhotoAdjustmentData{QStringLiteral("com.lowmarsh.kolvane"), QStringLiteral("1"),
                                                        QByteArray("Edited in Kolvane")}));
    QFile kept(originalPath);
    // The original has to stay the same byte for byte; the edit lives in a file of its own.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), originalBytes);
    // The stroke is in the new version, and only there.
    const QImage was(originalPath);
    const QImage now(*reopened.currentPath(*edited));
    // Both pictures are read at the same coordinates below, so their sizes have to match.
    ASSERT_EQ(now.size(), was.size());
    // Looks at every fourth pixel in both directions and counts grey values more than 40 apart:
    // 200 against 150 counts, 200 against 170 does not. Saving as JPEG again shifts pixels a
    // little, and the threshold keeps that out of the count.
    int changed = 0;
    for (int y = 0; y < was.height(); y += 4)
        for (int x = 0; x < was.width(); x += 4)
            changed += qAbs(qGray(now.pixel(x, y)) - qGray(was.pixel(x, y))) > 40;
    EXPECT_GT(changed, 50);
    // At most a quarter of the samples may differ: for 1600 × 1200 that is fewer than 400 × 300 /
    // 4 = 30000. A picture changed all over would fail here.
    EXPECT_LT(changed, (was.width() / 4) * (was.height() / 4) / 4);
    EXPECT_EQ(reopened.fetchAssets(PhotoFetchOptions{}).page(0, 100), order);
    EXPECT_TRUE(QDir(fixture.root + QStringLiteral("/pending")).isEmpty());
}
#endif
