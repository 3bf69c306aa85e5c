// The uninstaller on a fresh home filled by the program's own code (settings, a stamp, a
// recovery copy, a capture file, the desktop files and two picture types made ours through
// xdg-mime), with decoys beside every item: through the menu item everything of ours goes and
// nothing else changes; cancelled, nothing changes at all.
//
// The program's settings store is made once per process: the tests that fill a home each run in
// a process of their own, as ctest runs every test.
#include "app/AppDelegate.h"
#include "app/Credits.h"
#include "app/FileTypes.h"
#include "app/MainMenu.h"
#include "app/ServiceRegistration.h"
#include "app/SettingsView.h"
#include "app/Uninstaller.h"
#include "documents/Recovery.h"
#include "documents/support/ScriptedPrompter.h"
#include "model/CanvasModel.h"
#include "objects/StampArt.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/NoFollowRemoval.h"
#include "platform/StandardFolders.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/FileReveal.h"
#include "support/DesktopSandbox.h"
#include "support/PrivateSessionBus.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives a sandboxed home the traces the program leaves, uninstalls through the menu item or by
// calling Uninstaller::run, and compares the disk before and after. fill makes the program's own
// files and the decoys; tree and decoyTree turn folders into maps, so one comparison finds
// anything added, lost or altered. The Uninstalling fixture catches the end of the process in
// endStatus and clears the static test hooks afterwards. Answers must be queued before the menu
// item is chosen, and fill must run before anything makes the settings store. The text tests need
// no files at all.
const QString png = QStringLiteral("image/png");
const QString jpeg = QStringLiteral("image/jpeg");

// lstat looks at the entry itself, so a link whose target is gone still counts as present; a check
// that follows links would report it absent and hide a link left behind.
bool present(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Every entry below `root` (links not followed): its type, size, time, link target and bytes.
QMap<QString, QString> tree(const QString &root)
{
    QMap<QString, QString> out;
    // Hidden and System bring in dot files and dangling links, which would otherwise be missing
    // from both snapshots, and a change to them would go unseen.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        // An entry that vanished between the listing and this call is left out of the map.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        // The mode holds the file type as well as the permissions, and the time goes down to
        // nanoseconds. A file rewritten with the same bytes therefore still differs, and so does a
        // folder in which something was made and deleted again.
        QString description = QStringLiteral("%1 %2 %3.%4").arg(info.st_mode).arg(info.st_size).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
        if (S_ISLNK(info.st_mode))
            description += QStringLiteral(" -> ") + QFileInfo(path).symLinkTarget();
        else if (S_ISREG(info.st_mode))
            description += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(DesktopSandbox::read(path), QCryptographicHash::Sha256).toHex());
        // Keys are relative to the root: /r/a/b below /r becomes /a/b.
        out.insert(path.mid(root.size()), description);
    }
    return out;
}

// Asks xdg-mime itself and not the program's own code, so the answer is independent of what is
// being tested. It waits for up to 20 s, and a tool that cannot be started gives an empty string.
QString defaultFor(const QString &type)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    query.waitForFinished(20000);
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// One string for each picture type, such as image/png=decoy.desktop, in the order of typeList, so
// two lists are equal only if no type changed its default.
QStringList defaults()
{
    QStringList out;
    for (const auto &[type, title] : FileTypes::typeList())
        out << type + QLatin1Char('=') + defaultFor(type);
    return out;
}

// Runs the application menu's item as a click does.
void chooseMenuItem(const QString &selector)
{
    const QList<QMenu *> menus = MainMenu::mainMenu();
    QAction *found = nullptr;
    // A std::function because the lambda calls itself for submenus, which a lambda held in auto
    // could not do by name.
    std::function<void(QMenu *)> look = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            // An action's object name holds its selector, so the search does not depend on the
            // title shown.
            if (action->objectName() == selector)
                found = action;
            else if (auto *sub = action->menu<QMenu *>())
                look(sub);
        }
    };
    for (QMenu *menu : menus)
        look(menu);
    // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
    ASSERT_TRUE(found) << selector.toStdString();
    ASSERT_TRUE(CommandRouter::shared().validate(found)) << "enabled";
    // Returns once the uninstaller has had its alerts answered and is through, so callers can look
    // at the results at once.
    CommandRouter::shared().perform(found);
    // The action belongs to one of these menus, so they may go only after it has been performed.
    qDeleteAll(menus);
}

// The base of the tests that touch a home. Its paths hang off one sandbox made anew for each test,
// and short accessors name the folders in it. Tests that call fill also need a fresh process,
// since the shared settings store keeps the path it was made with.
class Uninstalling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back, since the environment belongs to the whole
        // process.
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(sandbox.root() + QStringLiteral("/run"));
        ::chmod(QFile::encodeName(sandbox.root() + QStringLiteral("/run")).constData(), 0700);
        // The folder was first limited to its owner, which the XDG base directory specification
        // requires of a runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sandbox.root() + QStringLiteral("/run")));
        // Stands in for ending the process, which would take the test down with it. The lambda
        // holds this, so it must be cleared before the fixture goes.
        Uninstaller::setEndForTesting([this](int status) { endStatus = status; });
        delegate.installMakers();
    }
    void TearDown() override
    {
        Uninstaller::setEndForTesting({});
        // These hooks are static and would reach into the next test; one test's failure hook even
        // refers to its local variables.
        NoFollowRemoval::failForTesting({});
        FileReveal::useBus(std::nullopt);
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    }

    QString data() const { return sandbox.dataHome(); }
    QString config() const { return sandbox.configHome(); }
    QString cache() const { return sandbox.root() + QStringLiteral("/cache"); }
    QString tmp() const { return sandbox.root() + QStringLiteral("/tmp"); }
    // The private temporary folder carries the user's number: user 1000 gets tmp/kolvane-1000.
    QString temp() const { return tmp() + QStringLiteral("/kolvane-") + QString::number(::getuid()); }
    QString decoys() const { return sandbox.root() + QStringLiteral("/decoys"); }

    // The home as the program leaves it after some use, and the things beside it that are not
    // its own.
    void fill()
    {
        // The store settles its file path when it is made, so one made earlier would lie outside
        // this sandbox.
        ASSERT_TRUE(DefaultsStore::sharedStores().isEmpty()) << "a process of its own";
        ToolSettings &settings = *ToolSettings::shared();
        // Checked before the first write, so that no settings land outside the sandbox.
        ASSERT_EQ(settings.defaults()->filePath(), config() + QStringLiteral("/Kolvane/com.lowmarsh.kolvane.plist"));
        settings.setReadAhead(false);
        settings.setOpenIn(OpenIn::newWindow);
        // Puts the settings on file now, so that there is a file for the uninstaller to remove.
        ASSERT_TRUE(settings.defaults()->flush());

        QImage art(8, 8, QImage::Format_ARGB32);
        art.fill(Qt::red);
        ASSERT_TRUE(StampStore::shared().add(*StampArt::fromPicture(art)));
        ASSERT_TRUE(Recovery::write(Recovery::defaultFolder(), QUuid::createUuid(), CanvasModel::blank(8, 6)->snapshot(),
                                    std::nullopt, RecoveryInfo{QStringLiteral("Untitled"), QDateTime::currentDateTime(), 1}));
        const Result<QString> folder = StandardFolders::temporaryFolder();
        ASSERT_TRUE(folder);
        // The same folder and name pattern as a real capture: Kolvane-, a UUID and .png. The
        // decoys further down each miss part of it.
        capture = *folder + QStringLiteral("/Kolvane-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
        ASSERT_TRUE(art.save(capture));
        DesktopSandbox::write(*folder + QStringLiteral("/Kolvane/Dropped/drop.png"), "dropped");

        ServiceRegistration::Setup setup = ServiceRegistration::Setup::forProgram();
        // The file managers are named outright, so the files written do not depend on which ones
        // the test machine has installed.
        setup.fileManagers = {QStringLiteral("dolphin"), QStringLiteral("nautilus"), QStringLiteral("nemo"), QStringLiteral("caja")};
        // Keeps the paths that the registration reports as written, so the test can later check
        // each one for absence without a list of its own.
        generated = ServiceRegistration::run(setup).written;
        ASSERT_TRUE(generated.contains(data() + QStringLiteral("/applications/com.lowmarsh.kolvane.desktop")));
        ASSERT_TRUE(generated.contains(data() + QStringLiteral("/mime/packages/com.lowmarsh.kolvane.xml")));

        // A viewer of the system's, the default until two types are made ours for real.
        QStringList types;
        // Builds one line for each type, such as image/png=decoy.desktop, which makes the decoy
        // viewer the system's default.
        QByteArray list = "[Default Applications]\n";
        for (const auto &[type, title] : FileTypes::typeList()) {
            types << type;
            list += type.toUtf8() + "=decoy.desktop\n";
        }
        DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("decoy.desktop"), QStringLiteral("Decoy"), types);
        DesktopSandbox::write(sandbox.systemApplications() + QStringLiteral("/defaults.list"), list);
        // Our entry lists the types too: the viewer is made the user's choice first.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdg-mime"), QStringList{QStringLiteral("default"), QStringLiteral("decoy.desktop")} + types), 0);
        // The hand-back can only be checked if another viewer held the type before it became ours.
        ASSERT_EQ(defaultFor(png), QStringLiteral("decoy.desktop"));
        {
            FileTypes fileTypes(FileTypes::Registry::system());
            fileTypes.apply(true, {png, jpeg});
            // apply works in the background, so the object has to live until it is no longer busy;
            // the block then ends it before the rest of the home is filled.
            ASSERT_TRUE(waitUntil([&] { return !fileTypes.isBusy(); }, 30000));
        }
        ASSERT_EQ(defaultFor(png), QStringLiteral("com.lowmarsh.kolvane.desktop"));

        // Decoys: near names, pictures, a photo library, look-alikes in the temporary folders,
        // and links out of our folders.
        DesktopSandbox::write(sandbox.home() + QStringLiteral("/Pictures/a.png"), "picture");
        DesktopSandbox::write(sandbox.home() + QStringLiteral("/Pictures/Photos Library/originals/b.jpg"), "photo");
        DesktopSandbox::write(config() + QStringLiteral("/KolvaneOther/settings"), "other");
        DesktopSandbox::write(data() + QStringLiteral("/Kolvane2/file"), "other");
        // Each look-alike is wrong in one respect: this one is in the right folder with the wrong
        // ending, the next has the right ending but lies outside the private folder.
        DesktopSandbox::write(*folder + QStringLiteral("/Kolvane-x.jpg"), "jpeg");
        DesktopSandbox::write(tmp() + QStringLiteral("/Kolvane-y.png"), "someone's");
        DesktopSandbox::write(decoys() + QStringLiteral("/linked/keep.txt"), "keep");
        DesktopSandbox::write(decoys() + QStringLiteral("/cache/keep.txt"), "keep");
        // Two links lead out of our folders, one inside Stamps and one that is the cache folder
        // itself. Removal must take the links and leave both keep.txt files, which following them
        // would delete.
        ASSERT_TRUE(QFile::link(decoys() + QStringLiteral("/linked"), data() + QStringLiteral("/Kolvane/Stamps/linked")));
        ASSERT_TRUE(QFile::link(decoys() + QStringLiteral("/cache"), cache() + QStringLiteral("/Kolvane")));
    }

    QStringList decoyPlaces() const
    {
        return {sandbox.home() + QStringLiteral("/Pictures"), config() + QStringLiteral("/KolvaneOther"),
                data() + QStringLiteral("/Kolvane2"), decoys(), temp() + QStringLiteral("/Kolvane-x.jpg"),
                tmp() + QStringLiteral("/Kolvane-y.png"), sandbox.systemApplications()};
    }
    QMap<QString, QString> decoyTree() const
    {
        QMap<QString, QString> out;
        for (const QString &place : decoyPlaces()) {
            // tree lists only what lies below a place, so the place itself is recorded here;
            // otherwise an emptied folder and a deleted one would look alike.
            out.insert(place, present(place) ? QStringLiteral("there") : QStringLiteral("gone"));
            // A place that is a plain file has nothing below it, so its bytes are stored under a
            // key of their own.
            if (QFileInfo(place).isFile())
                out.insert(place + QStringLiteral(" bytes"), QString::fromLatin1(DesktopSandbox::read(place).toHex()));
            const QMap<QString, QString> below = tree(place);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                out.insert(place + it.key(), it.value());
        }
        return out;
    }

    // Members are made in the order declared, so the sandbox is in place before the AppDelegate
    // and outlives it.
    DesktopSandbox sandbox;
    AppDelegate delegate;
    QString capture;
    QStringList generated;
    // Empty means that the end was never reached, which differs from an end with status 0.
    std::optional<int> endStatus;

private:
    QByteArray m_runtime;
};

TEST_F(Uninstalling, ThroughTheMenuEverythingOfOursGoesAndNothingElse)
{
    fill();
    // Taken after fill and before the uninstall, so any difference later comes from the uninstall.
    const QMap<QString, QString> before = decoyTree();
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.startFileManager());
    // Sends the reveal request to the test's own file manager on a private bus and not to the one
    // of the desktop session.
    FileReveal::useBus(bus.connection());
    ScriptedPrompter prompter;
    // The answers are given by button title, in the order in which the two alerts come.
    prompter.choose(QStringLiteral("Uninstall")).choose(QStringLiteral("Show in File Manager and Quit"));

    chooseMenuItem(QStringLiteral("uninstall"));

    EXPECT_EQ(endStatus, 0);
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().at(0).message, QStringLiteral("Uninstall Kolvane?"));
    EXPECT_EQ(prompter.alerts().at(1).message, QStringLiteral("Kolvane\u2019s data is removed."));
    EXPECT_FALSE(prompter.alerts().at(1).informativeText.contains(QStringLiteral("could not be removed")))
        << prompter.alerts().at(1).informativeText.toStdString();

    // The cache entry is a link, so its absence shows that the link itself went; the decoy
    // comparison below shows that its target did not.
    for (const QString &gone : {data() + QStringLiteral("/Kolvane"), config() + QStringLiteral("/Kolvane"),
                                cache() + QStringLiteral("/Kolvane"), temp() + QStringLiteral("/Kolvane"), capture})
        EXPECT_FALSE(present(gone)) << gone.toStdString();
    for (const QString &file : std::as_const(generated))
        EXPECT_FALSE(present(file)) << file.toStdString();
    EXPECT_EQ(decoyTree(), before);
    EXPECT_TRUE(present(temp())) << "the private temporary folder itself stays";

    // The picture types went back to the viewer they had.
    EXPECT_EQ(defaultFor(png), QStringLiteral("decoy.desktop"));
    EXPECT_EQ(defaultFor(jpeg), QStringLiteral("decoy.desktop"));
    EXPECT_TRUE(present(config() + QStringLiteral("/mimeapps.list"))) << "xdg-mime's list is left to xdg-mime";

    // The request travels over the bus and may arrive after the menu call has returned.
    ASSERT_TRUE(waitUntil([&] { return !bus.shownItems().isEmpty(); }, 5000));
    EXPECT_EQ(bus.shownItems().first(), QStringList{QUrl::fromLocalFile(QCoreApplication::applicationFilePath()).toString()});

    // Nothing writes the settings again.
    ToolSettings::shared()->setReadAhead(true);
    (void)ToolSettings::shared()->defaults()->flush();
    QApplication::processEvents();
    // The store object still lives in memory after its file has gone, so a late change and flush
    // must not make the folder again.
    EXPECT_FALSE(present(config() + QStringLiteral("/Kolvane")));
}

// What the registration alone made goes with it: the folders it created (once empty), the MIME
// database it made for our package, the desktop cache of our entry; a folder that was there
// before stays, and so does a MIME database that holds someone else's package.
TEST_F(Uninstalling, WhatTheRegistrationAloneMadeGoesAndWhatWasThereStays)
{
    // The two rows differ only in whether someone else's package sits in the MIME folder, which
    // decides if that folder may go.
    const struct {
        const char *name;
        bool othersPackage;  // someone else's MIME package, added after the registration
    } cases[] = {{"ours alone", false}, {"with someone else's MIME package", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The user's own Nemo scripts folder, there before.
        DesktopSandbox::write(data() + QStringLiteral("/nemo/scripts/mine.sh"), "#!/bin/sh\n");
        ServiceRegistration::Setup setup = ServiceRegistration::Setup::forProgram();
        setup.fileManagers = {QStringLiteral("dolphin"), QStringLiteral("nautilus"), QStringLiteral("nemo"), QStringLiteral("caja")};
        (void)ServiceRegistration::run(setup);
        const QString cacheFile = data() + QStringLiteral("/applications/mimeinfo.cache");
        // The caches must exist first, or their absence after the uninstall would say nothing.
        ASSERT_TRUE(present(cacheFile));
        ASSERT_TRUE(present(data() + QStringLiteral("/mime/mime.cache")));
        const QString others = data() + QStringLiteral("/mime/packages/someone-else.xml");
        if (c.othersPackage)
            DesktopSandbox::write(others, "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
                                          "<mime-type type=\"application/x-someone\"><glob pattern=\"*.someone\"/></mime-type></mime-info>\n");

        std::optional<Uninstaller::Places> places = Uninstaller::Places::current();
        ASSERT_TRUE(places);
        const Uninstaller::Outcome outcome = Uninstaller::run(*places, {});

        // Nothing but the registration's files was in these folders, so they are empty once those
        // are gone. The nemo folder is not in the list because mine.sh keeps it in use.
        for (const QString &folder : {data() + QStringLiteral("/kio"), data() + QStringLiteral("/nautilus"),
                                      config() + QStringLiteral("/caja"), data() + QStringLiteral("/icons")})
            EXPECT_FALSE(present(folder)) << folder.toStdString();
        EXPECT_FALSE(present(cacheFile)) << "the cache listed our entry alone";
        EXPECT_TRUE(present(data() + QStringLiteral("/applications"))) << "there before";
        EXPECT_TRUE(present(data() + QStringLiteral("/nemo/scripts/mine.sh")));
        // One comparison serves both rows: without the other package the folder must be gone, with
        // it the folder must stay.
        EXPECT_EQ(present(data() + QStringLiteral("/mime")), c.othersPackage);
        if (c.othersPackage) {
            EXPECT_TRUE(present(others));
            EXPECT_FALSE(present(data() + QStringLiteral("/mime/packages/com.lowmarsh.kolvane.xml")));
            // The package was added after the registration had built the database, so its pattern
            // can appear here only if the database was built again.
            EXPECT_TRUE(DesktopSandbox::read(data() + QStringLiteral("/mime/globs2")).contains("*.someone"));
            EXPECT_FALSE(DesktopSandbox::read(data() + QStringLiteral("/mime/globs2")).contains("*.kvp"))
                << "the database was made again without ours";
        }
        EXPECT_TRUE(outcome.failures.isEmpty());
        // Clears what the pass with the other package leaves behind; in the other pass the folder
        // has already gone.
        QDir(data() + QStringLiteral("/mime")).removeRecursively();
    }
}

TEST_F(Uninstalling, CancellingChangesNothing)
{
    fill();
    // Covers the whole sandbox including modification times, so even a file written again with the
    // same contents would fail the test.
    const QMap<QString, QString> before = tree(sandbox.root());
    const QStringList answers = defaults();
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Cancel"));

    chooseMenuItem(QStringLiteral("uninstall"));

    EXPECT_EQ(prompter.alerts().size(), 1);
    // The end hook must not have run: cancelling leaves the program open.
    EXPECT_EQ(endStatus, std::nullopt);
    EXPECT_EQ(tree(sandbox.root()), before);
    EXPECT_EQ(defaults(), answers);
    EXPECT_FALSE(Uninstaller::isRunning());
}

TEST_F(Uninstalling, AHomeOfNoOnesOwnIsRefusedBeforeAsking)
{
    // Something of ours that could be lost, so that the comparison at the end has a file to miss.
    DesktopSandbox::write(data() + QStringLiteral("/Kolvane/keep"), "keep");
    const QMap<QString, QString> before = tree(sandbox.root());
    // The root, an empty value, a relative path and a second spelling of the root: none names a
    // folder that belongs to one user.
    for (const char *home : {"/", "", "relative/home", "//"}) {
        qputenv("HOME", home);
        ScriptedPrompter prompter;
        // One answer is enough, for the refusal is the only alert; the confirmation must not come
        // first.
        prompter.answer(0);
        chooseMenuItem(QStringLiteral("uninstall"));
        ASSERT_EQ(prompter.alerts().size(), 1) << home;
        EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("Kolvane can\u2019t be uninstalled."));
        EXPECT_TRUE(prompter.alerts().first().informativeText.endsWith(QStringLiteral("Nothing was removed.")));
    }
    EXPECT_EQ(endStatus, std::nullopt);
    EXPECT_EQ(tree(sandbox.root()), before);
}

// Our entry of a desktop naming a program, marked as ours.
void writeEntry(const QString &path, const QString &program)
{
    DesktopSandbox::write(path, "# " + ServiceRegistration::marker.toUtf8() + "\n[Desktop Entry]\nType=Application\nName=Kolvane\nExec=" +
                                    program.toUtf8() + " %F\n");
}

TEST_F(Uninstalling, CopiesAreTheProgramsOurEntriesStartEachPlaceOnce)
{
    const QString app = QCoreApplication::applicationFilePath();
    const QString applications = sandbox.userApplications();
    const QString other = sandbox.root() + QStringLiteral("/opt/other/kolvane");
    // Never created on disk, unlike the other program, so the last row shows that an entry's
    // program is listed even when it is gone.
    const QString third = sandbox.root() + QStringLiteral("/opt/third/kolvane");
    DesktopSandbox::write(other, "#!/bin/sh\n");
    const QString link = sandbox.root() + QStringLiteral("/bin-link");
    // A second path to the running program, which must be recognised as the same place and not
    // counted as a copy.
    ASSERT_TRUE(QFile::link(app, link));

    const struct {
        const char *name;
        QList<std::pair<QString, QString>> entries;  // file name, program
        QStringList copies;                          // after this program
    } cases[] = {
        {"this program only", {{"com.lowmarsh.kolvane.desktop", app}}, {}},
        {"a link to this program", {{"com.lowmarsh.kolvane.desktop", app}, {"b.desktop", link}}, {}},
        {"another program", {{"com.lowmarsh.kolvane.desktop", app}, {"b.desktop", other}}, {other}},
        {"and one no longer there", {{"b.desktop", other}, {"c.desktop", third}}, {other, third}},
    };
    for (const auto &c : cases) {
        // Each row starts from an empty folder, so entries of the row before cannot add copies.
        QDir(applications).removeRecursively();
        for (const auto &[file, program] : c.entries)
            writeEntry(applications + QLatin1Char('/') + file, program);
        // Not ours: no mark.
        DesktopSandbox::write(applications + QStringLiteral("/z.desktop"), "[Desktop Entry]\nExec=/usr/bin/elsewhere\n");
        const std::optional<Uninstaller::Places> places = Uninstaller::Places::current();
        ASSERT_TRUE(places);
        // This program comes first even if no entry names it. The last row has entries for the
        // other two only and gives three paths: app, other, third.
        EXPECT_EQ(places->allCopies(), QStringList{app} + c.copies) << c.name;
    }
}

// A program in the system's folders was installed for the whole system: its package manager
// removes it, not the user.
TEST_F(Uninstalling, AProgramInTheSystemsFoldersIsASystemInstall)
{
    const QString own = sandbox.root() + QStringLiteral("/opt/kolvane/bin/kolvane");
    DesktopSandbox::write(own, "#!/bin/sh\n");
    const struct {
        const char *name;
        QString app;
        bool system;
    } cases[] = {
        {"in the user's own folder", own, false},
        {"in /usr/bin", QStringLiteral("/usr/bin/env"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Uninstaller::Places> places = Uninstaller::Places::current();
        ASSERT_TRUE(places);
        // Replaced after the places were found, so the test needs no real installation in either
        // folder.
        places->app = c.app;
        EXPECT_EQ(Uninstaller::run(*places, {}).systemInstall, c.system);
    }
}

TEST(UninstallTexts, TheResultSaysWhatWentWhatStayedAndWhereTheCopiesAre)
{
    const QString version = Credits::versionString();
    const QString settingsNote = QStringLiteral("\n\nIf Kolvane still shows in the desktop's settings (for example under "
                                                "default applications), remove it there.");
    const QString last = QStringLiteral(" to the trash in the file manager window that opens now.");
    // The outcomes in this test are filled in by hand, as resultText makes its wording from the
    // fields alone.
    Uninstaller::Outcome one;
    one.removed = {QStringLiteral("/h/a")};
    one.permissionsReset = true;
    // The first path is the program itself. The last step names its folder, so
    // /home/u/Kolvane/bin/kolvane becomes /home/u/Kolvane/bin, and with no further paths there is
    // no paragraph on other copies.
    one.unregistered = {QStringLiteral("/home/u/Kolvane/bin/kolvane")};
    // The whole text is compared, which also fixes the order: version, number removed, note on the
    // settings, last step. One item takes the singular.
    EXPECT_EQ(Uninstaller::resultText(one),
              version + QStringLiteral("\n\nRemoved 1 item.") + settingsNote +
                  QStringLiteral("\n\nLast step: move the folder \u201C/home/u/Kolvane/bin\u201D, which holds Kolvane and "
                                 "its helper programs") +
                  last);
    Uninstaller::Outcome system = one;
    system.unregistered = {QStringLiteral("/usr/bin/kolvane")};
    // For a system install the last step points to the package manager instead of asking for the
    // folder to be moved to the trash.
    system.systemInstall = true;
    EXPECT_TRUE(Uninstaller::resultText(system).endsWith(
        QStringLiteral("\n\nLast step: Kolvane is installed for the whole system, in \u201C/usr/bin\u201D; the "
                       "system\u2019s package manager removes it.")));

    Uninstaller::Outcome two = one;
    two.removed = {};
    // Only the paths appear in the text below; the reasons stay out of it.
    two.failures = {{QStringLiteral("/h/x"), QStringLiteral("Permission denied")}, {QStringLiteral("/h/y"), QStringLiteral("Busy")}};
    two.unregistered = {QStringLiteral("/home/u/Kolvane/bin/kolvane"), QStringLiteral("/opt/b")};
    // Two unregistered paths are the program and one copy, hence "1 other copy". The failures come
    // between the number removed and the note on the settings, and the last step now mentions the
    // copies as well.
    EXPECT_EQ(Uninstaller::resultText(two),
              version + QStringLiteral("\n\nRemoved 0 items.\n\nThese could not be removed; delete them in the file manager:\n"
                                       "\u2022 /h/x\n\u2022 /h/y") +
                  settingsNote +
                  QStringLiteral("\n\n1 other copy of Kolvane no longer show in Open With, right-click or Photos:\n\u2022 /opt/b"
                                 "\n\nLast step: move the folder \u201C/home/u/Kolvane/bin\u201D, which holds Kolvane and its "
                                 "helper programs, and the other copies") +
                  last);
    Uninstaller::Outcome systemWithCopies = two;
    systemWithCopies.systemInstall = true;
    EXPECT_TRUE(Uninstaller::resultText(systemWithCopies).endsWith(
        QStringLiteral("the system\u2019s package manager removes it. Move its other copies") + last));

    Uninstaller::Outcome three = one;
    three.removed = {QStringLiteral("/a"), QStringLiteral("/b")};
    // Three paths less the program itself make two other copies, and only /b and /c are listed.
    three.unregistered = {QStringLiteral("/app"), QStringLiteral("/b"), QStringLiteral("/c")};
    EXPECT_TRUE(Uninstaller::resultText(three).contains(QStringLiteral("Removed 2 items.")));
    EXPECT_TRUE(Uninstaller::resultText(three).contains(
        QStringLiteral("\n\n2 other copies of Kolvane no longer show in Open With, right-click or Photos:\n\u2022 /b\n\u2022 /c")));
    three.permissionsReset = false;
    EXPECT_TRUE(Uninstaller::resultText(three).contains(QStringLiteral("\n\nThe permissions could not all be reset.")));

    // The singular and the plural of the warning, each with its count; no unsaved pictures at all,
    // checked further down, leaves the warning out.
    for (const auto &[count, line] : {std::pair(1, "\n\n1 open picture has unsaved changes that will be lost."),
                                      std::pair(2, "\n\n2 open pictures have unsaved changes that will be lost.")}) {
        const QString text = Uninstaller::confirmationText(count);
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << count;
        EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nAfterwards the file manager shows Kolvane, so you can move it to the "
                                                 "trash, and Kolvane quits.")));
    }
    EXPECT_FALSE(Uninstaller::confirmationText(0).contains(QStringLiteral("unsaved")));
    EXPECT_TRUE(Uninstaller::confirmationText(0).startsWith(version + QStringLiteral("\n\nThis removes everything Kolvane "
                                                                                      "keeps on this computer:\n")));
}

TEST_F(Uninstalling, AnItemThatCannotGoIsListedByPathAndTheRestGoes)
{
    const QString stuck = data() + QStringLiteral("/Kolvane/Stamps");
    DesktopSandbox::write(stuck + QStringLiteral("/a.lmstamp"), "stamp");
    DesktopSandbox::write(config() + QStringLiteral("/Kolvane/com.lowmarsh.kolvane.plist"), "settings");
    // Permission bits do not hold root back, so that case needs the hook, while other users get a
    // real refusal from the file system.
    if (::getuid() == 0) {
        // Root may delete from a read-only folder: the helper's own seam fails the one file.
        NoFollowRemoval::failForTesting([&](const QString &path) { return path.startsWith(stuck + QLatin1Char('/')) ? EACCES : 0; });
    } else {
        // Mode 0500 allows reading and entering the folder but not writing to it, and deleting a
        // file needs write permission on its folder.
        ASSERT_EQ(::chmod(QFile::encodeName(stuck).constData(), 0500), 0);
    }
    const std::optional<Uninstaller::Places> places = Uninstaller::Places::current();
    ASSERT_TRUE(places);
    const Uninstaller::Outcome outcome = Uninstaller::run(*places, {});
    ::chmod(QFile::encodeName(stuck).constData(), 0700);

    // The permissions were given back before this first check that can end the test, so the
    // sandbox can be cleared even on a failure. One stuck file counts as one failure.
    ASSERT_EQ(outcome.failures.size(), 1);
    // The failure names the top item, the Kolvane folder, and not the stamp inside that could not
    // be deleted.
    EXPECT_EQ(outcome.failures.first().first, data() + QStringLiteral("/Kolvane"));
    // One item failing must not stop the others from being removed.
    EXPECT_TRUE(outcome.removed.contains(config() + QStringLiteral("/Kolvane")));
    EXPECT_FALSE(present(config() + QStringLiteral("/Kolvane")));
    EXPECT_TRUE(present(stuck + QStringLiteral("/a.lmstamp")));
    EXPECT_TRUE(Uninstaller::resultText(outcome).contains(
        QStringLiteral("\n\nThese could not be removed; delete them in the file manager:\n\u2022 ") + data() + QStringLiteral("/Kolvane")));
}

// --- on a real X server ----------------------------------------------------------------------

// The display the test was started on, before a sandbox hides it from xdg-mime.
const QByteArray startDisplay = qgetenv("DISPLAY");

// Adds nothing of its own, but the name gives these tests a separate suite that can be chosen or
// left out by filter.
class UninstallUnderX11 : public Uninstalling {};

TEST_F(UninstallUnderX11, TheHandBackIsWaitedForTenSecondsWithTheKeysHeldBack)
{
    fill();
    // A window with the menu bar's keys in front.
    QMainWindow window;
    auto *bar = new QMenuBar(&window);
    // Keeps the bar and its shortcuts inside this window instead of handing the menus to the
    // desktop.
    bar->setNativeMenuBar(false);
    for (QMenu *menu : MainMenu::mainMenu()) {
        CommandRouter::shared().attach(menu);
        bar->addMenu(menu);
    }
    window.setMenuBar(bar);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // The key press goes to the active window, so the test cannot start until this one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Starts xdotool and returns at once; the delay passes in that process, so the key can arrive
    // while the test is blocked in the uninstaller. A delay of 2000 becomes "sleep 2 key
    // ctrl+comma". The process object deletes itself when it finishes.
    const auto pressSettingsKey = [](int delayMs) {
        QProcess *xdotool = new QProcess(qApp);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The sandbox hides the display from the environment, and xdotool needs the real one.
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(startDisplay));
        xdotool->setProcessEnvironment(environment);
        QObject::connect(xdotool, &QProcess::finished, xdotool, &QObject::deleteLater);
        xdotool->start(QStringLiteral("xdotool"),
                       {QStringLiteral("sleep"), QString::number(delayMs / 1000.0), QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    };
    const auto settingsShown = [] { return SettingsView::window() && SettingsView::window()->isVisible(); };
    // The key works here: it opens the Settings window.
    pressSettingsKey(0);
    // Proves that the key opens the window in this setup, so that its absence later means the key
    // was held back and not that it never worked.
    ASSERT_TRUE(waitUntil(settingsShown, 5000));
    SettingsView::window()->close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // xdg-mime answers questions but takes 30 s to set a default.
    const QString bin = sandbox.root() + QStringLiteral("/bin");
    // Only the "default" command is slowed; queries go straight on to the real tool.
    DesktopSandbox::write(bin + QStringLiteral("/xdg-mime"),
                          "#!/bin/sh\nif [ \"$1\" = default ]; then sleep 30; fi\nexec /usr/bin/xdg-mime \"$@\"\n");
    ASSERT_EQ(::chmod(QFile::encodeName(bin + QStringLiteral("/xdg-mime")).constData(), 0755), 0);
    const QByteArray path = qgetenv("PATH");
    // Put in front only after fill, which sets defaults through xdg-mime itself and would be
    // caught by the delay.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);

    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Uninstall")).choose(QStringLiteral("Show in File Manager and Quit"));
    QElapsedTimer clock;
    QList<qint64> alertTimes;
    // Notes the time of each alert; the first one also schedules a key for 2 s later, well inside
    // the ten-second wait.
    prompter.duringAlert = [&](const Alert &alert) {
        alertTimes << clock.elapsed();
        if (alert.message == QStringLiteral("Uninstall Kolvane?"))
            pressSettingsKey(2000);  // arrives during the wait
    };
    // Starts true, so the check below fails if the end hook never runs.
    bool settingsAtEnd = true;
    // Replaces the fixture's hook and refers to locals of this test, which is fine because it runs
    // inside chooseMenuItem below.
    Uninstaller::setEndForTesting([&](int status) {
        endStatus = status;
        // What input was held comes now, before the process would end.
        waitFor(1000);
        settingsAtEnd = settingsShown();
    });
    clock.start();
    chooseMenuItem(QStringLiteral("uninstall"));
    qputenv("PATH", path);

    ASSERT_EQ(alertTimes.size(), 2);
    // The script answers at once, so the time between the alerts is nearly all waiting: alerts at
    // 40 and 10140 ms give 10100.
    const qint64 waited = alertTimes.at(1) - alertTimes.at(0);
    EXPECT_GE(waited, 10000);
    // Far below the script's 30 s, which shows that the wait was given up and not sat out.
    EXPECT_LT(waited, 11000);
    EXPECT_EQ(endStatus, 0);
    EXPECT_FALSE(settingsAtEnd) << "no Settings window during or after the wait";
    // The removal goes ahead although the hand-back had not finished.
    EXPECT_FALSE(present(data() + QStringLiteral("/Kolvane")));
}

} // namespace
