// The generated desktop files in a fresh home, checked with the desktop's own tools: the entry
// validates, GLib finds it, the package's type is known, file names reach the program exactly
// through every way in, and a second registration changes nothing.
#include "app/AppIcon.h"
#include "app/DeferredRegistration.h"
#include "app/FileTypes.h"
#include "app/FinderMenu.h"
#include "app/ServiceRegistration.h"
#include "platform/DefaultsStore.h"
#include "platform/desktop/DesktopEntry.h"

#include "support/DesktopSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Each of these names goes wrong in its own way if a link in the chain mishandles it: a leading
// dash reads as an option, a space splits an unquoted word, a command substitution would run in a
// shell and leave a file called pwned, quotes end a quoted string, and a newline breaks a list
// kept one name to a line. The order matters too, as the tests compare whole argument lists.
const QStringList awkwardNames = {
    QStringLiteral("-x.png"), QStringLiteral("a b.png"), QStringLiteral("$(touch pwned).png"),
    QStringLiteral("it's \"q\".png"), QStringLiteral("line\nbreak.png"),
};

// Gives a test a throwaway home and a shell script in the program's place. A test registers with
// run(setup(program)), lets a desktop tool or a generated script start the recorder, and reads
// back through recorded() what arguments arrived. The path helpers spell out independently where
// generated files should lie, so a file written elsewhere fails the test.
class ServiceRegistrationTest : public ::testing::Test {
protected:
    // Stays the first member: the initialisers of record and work call sandbox.root(), and members
    // are initialised in the order they are declared.
    DesktopSandbox sandbox;
    QString record = sandbox.root() + QStringLiteral("/record");
    QString work = sandbox.root() + QStringLiteral("/work");

    void SetUp() override
    {
        QDir().mkpath(work);
        for (const QString &name : awkwardNames)
            DesktopSandbox::write(work + QLatin1Char('/') + name, "x");
    }

    // A program that writes its arguments, each ended by a NUL, to the record file.
    QString recorder(const QString &path)
    {
        // An argument cannot contain a NUL, so ending each one with a NUL keeps spaces and
        // newlines inside names apart from the gaps between names. The redirection empties the
        // record at each start, which leaves the arguments of the latest launch. The record path
        // stands in single quotes in the script, so it must not contain one itself.
        DesktopSandbox::write(path, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\n")
                                        .arg(record)
                                        .toUtf8());
        // The script is started directly through its #! line, which the system refuses without the
        // execute bit.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Returns the arguments of one launch and uses the record up. The launcher may return before
    // the program it started has written, hence the wait for a file that is not empty. If nothing
    // arrives within five seconds the result does not match, and the caller's comparison fails
    // rather than hanging.
    QStringList recorded()
    {
        waitUntil([this] { return QFileInfo(record).size() > 0; }, 5000);
        QStringList out;
        for (const QByteArray &part : DesktopSandbox::read(record).split('\0'))
            out.append(QString::fromUtf8(part));
        // Since every argument ends in a NUL, the split leaves one empty part at the end: "--",
        // NUL, "a.png", NUL gives three parts, of which two are arguments. An empty record also
        // splits into one empty part, so it comes out as an empty list.
        if (!out.isEmpty())
            out.removeLast();
        // Without this, the next call would find the old record at once and return the previous
        // launch's arguments.
        QFile::remove(record);
        return out;
    }

    // Starts from the program's own setup and replaces what would tie the result to the machine or
    // to the user's real settings. The returned value holds the address of the fixture's store, so
    // it must not outlive the test.
    ServiceRegistration::Setup setup(const QString &program)
    {
        ServiceRegistration::Setup s = ServiceRegistration::Setup::forProgram();
        s.program = program;
        // Named outright rather than looked up, so that the scripts and service menus are written
        // whether or not these file managers are installed where the tests run.
        s.fileManagers = {QStringLiteral("dolphin"), QStringLiteral("nautilus"), QStringLiteral("nemo"),
                          QStringLiteral("caja")};
        s.statusFolder = statusFolder();
        // The defaults are remembered in a store of the test's own.
        s.defaults.store = &previous;
        return s;
    }
    // Declared before the store that lives in it: the store's initialiser needs the path, and
    // members are destroyed in reverse order, so the folder goes after the store.
    QTemporaryDir storeFolder;
    DefaultsStore previous{QStringLiteral("com.lowmarsh.kolvane"), storeFolder.path()};

    // Asks in a separate process, so the answer comes from the files on disk and not from anything
    // this process has cached. A type without a default gives an empty string. Errors are part of
    // the output too, so a complaint from the tool also fails a comparison.
    static QString defaultFor(const QString &type)
    {
        return output(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type}).trimmed();
    }
    // setup() hands this folder to the registration and switchService() writes into it. Both must
    // use the same one, or a switched service would not be noticed.
    QString statusFolder() const { return sandbox.configHome() + QStringLiteral("/Kolvane"); }
    QString entry() const { return sandbox.userApplications() + QStringLiteral("/com.lowmarsh.kolvane.desktop"); }
    // The order is Nautilus, Nemo, Caja, and tests that take first() mean the Nautilus script.
    // Caja's scripts lie under the configuration folder, the other two under the data folder.
    QStringList scripts(const QString &title) const
    {
        return {sandbox.dataHome() + QStringLiteral("/nautilus/scripts/") + title,
                sandbox.dataHome() + QStringLiteral("/nemo/scripts/") + title,
                sandbox.configHome() + QStringLiteral("/caja/scripts/") + title};
    }
    QString serviceMenu(const QString &verb) const
    {
        return sandbox.dataHome() + QStringLiteral("/kio/servicemenus/com.lowmarsh.kolvane-") + verb + QStringLiteral(".desktop");
    }

    // Masks off the file type and keeps the permission and special bits, so a regular file with
    // st_mode 0100755 gives 0755. A path that cannot be read gives 0, which fails a comparison
    // with a real mode.
    static unsigned mode(const QString &path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // Runs a tool to its end and returns standard output and standard error together, so a test
    // expecting an empty string also proves that the tool did not complain.
    static QString output(const QString &program, const QStringList &arguments, const QString &folder = {},
                          int *exitCode = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.start(program, arguments);
        const bool finished = process.waitForFinished(20000);
        // A tool that did not start, crashed or took longer than 20 seconds gives -1, which cannot
        // be mistaken for a normal exit with code 0.
        if (exitCode)
            *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    // Reads the whole status table, replaces the entry of the one matching service and writes the
    // table back, so switches add up: openFiles off and then newFromImage off leaves both off. A
    // message that matches no service writes the table back as it was. The function has to return
    // void because ASSERT_TRUE leaves it with a bare return.
    void switchService(const QString &message, bool on)
    {
        PlistDictionary status = FinderMenu::table(statusFolder());
        for (const FinderMenu::Service &service : FinderMenu::services())
            if (service.message == message) {
                PlistDictionary flags;
                flags.insert(QStringLiteral("enabled_context_menu"), on);
                flags.insert(QStringLiteral("enabled_services_menu"), on);
                status.insert(FinderMenu::statusKey(service.title, service.message), flags);
            }
        DefaultsStore pbs(QStringLiteral("pbs"), statusFolder());
        ASSERT_TRUE(pbs.setValue(QStringLiteral("NSServicesStatus"), status));
        ASSERT_TRUE(pbs.flush());
    }
};

// Registers twice with equal setups. The first run is judged by separate desktop tools, the second
// by its outcome, which must report no work at all.
TEST_F(ServiceRegistrationTest, AFreshHomeGetsEntriesTheDesktopToolsAccept)
{
    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    const ServiceRegistration::Outcome first = ServiceRegistration::run(setup(program));
    EXPECT_TRUE(first.toolsRun.contains(QStringLiteral("update-desktop-database -q ") + sandbox.userApplications()));

    int validated = -1;
    const QString validation = output(QStringLiteral("desktop-file-validate"), {entry()}, {}, &validated);
    EXPECT_EQ(validated, 0) << validation.toStdString();
    EXPECT_FALSE(validation.contains(QStringLiteral("error"))) << validation.toStdString();
    for (const char *mime : {"image/png", "application/x-kolvane-layers"})
        EXPECT_TRUE(output(QStringLiteral("gio"), {QStringLiteral("mime"), QString::fromLatin1(mime)})
                        .contains(QStringLiteral("com.lowmarsh.kolvane.desktop")))
            << mime;
    // The probe runs as its own process and so loads the MIME database after the registration,
    // whatever this process may have read earlier.
    DesktopSandbox::write(work + QStringLiteral("/card.kvp"), "bplist00");
    EXPECT_EQ(output(QStringLiteral(KOLVANE_MIME_PROBE), {work + QStringLiteral("/card.kvp")}).trimmed(),
              QStringLiteral("application/x-kolvane-layers"));

    // Nine files: two services with a script for three file managers each, and three service
    // menus.
    QStringList executables = scripts(QStringLiteral("Open in Kolvane")) + scripts(QStringLiteral("Preview in Kolvane"));
    executables << serviceMenu(QStringLiteral("open")) << serviceMenu(QStringLiteral("new-blank"))
                << serviceMenu(QStringLiteral("preview"));
    const QStringList generated = ServiceRegistration::generatedFiles(ServicesDeclaration::program());
    for (const QString &path : executables) {
        EXPECT_EQ(mode(path), 0755u) << path.toStdString();
        EXPECT_TRUE(ServiceRegistration::isOurs(path)) << path.toStdString();
    }
    // Checks one direction: what was written must be in the list of generated files. The reverse
    // need not hold, as the list may name files that this run had no reason to write.
    for (const QString &path : first.written)
        EXPECT_TRUE(generated.contains(path)) << path.toStdString();
    // Making an image from the clipboard needs no selected file, so it has no service menu; the
    // entry offers it as an action instead.
    EXPECT_FALSE(QFileInfo::exists(serviceMenu(QStringLiteral("new-from-image"))));

    // The registration belongs to a launch, so with nothing changed it must neither rewrite files
    // nor start the database tools again.
    const ServiceRegistration::Outcome second = ServiceRegistration::run(setup(program));
    EXPECT_TRUE(second.written.isEmpty()) << second.written.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(second.removed.isEmpty());
    EXPECT_TRUE(second.toolsRun.isEmpty());
}

// Follows the same names along three routes: as arguments to the file managers' scripts, through
// GLib's launch of the entry, and through the service menu's Exec line, which is split and
// expanded here because no file manager runs.
TEST_F(ServiceRegistrationTest, FileNamesArriveExactlyThroughScriptsEntryAndServiceMenu)
{
    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    ServiceRegistration::run(setup(program));

    for (const QString &script : scripts(QStringLiteral("Open in Kolvane"))) {
        QProcess run;
        run.setWorkingDirectory(work);
        run.start(script, awkwardNames);
        ASSERT_TRUE(run.waitForFinished(10000));
        // The "--" before the names is what keeps -x.png a file name for the program instead of an
        // option. The names arrive as they were given, relative to the working directory.
        EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--service"), QStringLiteral("open"), QStringLiteral("--")} + awkwardNames))
            << script.toStdString();
    }

    QStringList arguments{QStringLiteral("launch"), entry()};
    QStringList absolute{QStringLiteral("--")};
    for (const QString &name : awkwardNames) {
        // The "./" is for gio itself, which would otherwise take -x.png for one of its own
        // options. The program still receives the plain absolute path, because GLib turns the
        // argument into a file before it fills in %F.
        arguments.append(name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name);
        absolute.append(work + QLatin1Char('/') + name);
    }
    output(QStringLiteral("gio"), arguments, work);
    EXPECT_EQ(recorded(), absolute);

    const DesktopEntry menu = DesktopEntry::parse(DesktopSandbox::read(serviceMenu(QStringLiteral("open"))));
    const auto exec = menu.string(QStringLiteral("Desktop Action kolvane-open"), QStringLiteral("Exec"));
    ASSERT_TRUE(exec);
    const auto split = DesktopEntry::splitExec(*exec);
    ASSERT_TRUE(split);
    // The Exec line supplies its own "--", so mid(1) drops the one at the front of the expected
    // list before the paths are expanded. Keeping it would pass "--" as a file.
    EXPECT_EQ(DesktopEntry::expandExec(*split, absolute.mid(1)),
              (QStringList{program, QStringLiteral("--service"), QStringLiteral("open")} + absolute));

    // Had a shell evaluated the name with the command substitution, a file called pwned would lie
    // in whatever folder that shell ran in, so the whole sandbox is searched.
    QDirIterator all(sandbox.root(), QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_NE(all.next().section(QLatin1Char('/'), -1), QStringLiteral("pwned"));
}

// The space in "my app" would force quotes into the Exec line. The registration makes a link to
// the program and names the link instead, and xdg-mime is then asked to set and find the entry.
TEST_F(ServiceRegistrationTest, AProgramPathThatNeedsQuotingRunsThroughALink)
{
    const QString program = recorder(sandbox.root() + QStringLiteral("/my app/kolvane"));
    ServiceRegistration::run(setup(program));
    const QString link = ServiceRegistration::programLink();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), program);
    const auto exec = DesktopEntry::parse(DesktopSandbox::read(entry()))
                          .string(QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    // With the link unquoted, the command is simply what stands before the first space.
    EXPECT_EQ(exec, link + QStringLiteral(" -- %F"));
    // What xdg-mime and GLib see: the entry is found as the default it is made.
    EXPECT_EQ(output(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("com.lowmarsh.kolvane.desktop"),
                                                  QStringLiteral("image/png")}),
              QString());
    EXPECT_EQ(output(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("image/png")}).trimmed(),
              QStringLiteral("com.lowmarsh.kolvane.desktop"));
}

// Goes through four states in one home: everything on with two user files already there, two
// services off, both on again, and one more off with no file manager found. The later steps rely
// on the files the earlier ones left.
TEST_F(ServiceRegistrationTest, SwitchedOffServicesLoseTheirEntriesAndOthersFilesStay)
{
    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    const QString userScript = sandbox.dataHome() + QStringLiteral("/nautilus/scripts/My Script");
    // This file sits exactly where the Nemo script would go. The registration must tell by more
    // than the path whether a file is its own, both when writing and when removing.
    const QString sameTitle = sandbox.dataHome() + QStringLiteral("/nemo/scripts/Open in Kolvane");
    DesktopSandbox::write(userScript, "#!/bin/sh\necho mine\n");
    DesktopSandbox::write(sameTitle, "#!/bin/sh\necho also mine\n");
    ServiceRegistration::run(setup(program));
    EXPECT_EQ(DesktopSandbox::read(sameTitle), QByteArray("#!/bin/sh\necho also mine\n"));

    switchService(QStringLiteral("openFiles"), false);
    switchService(QStringLiteral("newFromImage"), false);
    const ServiceRegistration::Outcome off = ServiceRegistration::run(setup(program));
    EXPECT_FALSE(QFileInfo::exists(serviceMenu(QStringLiteral("open"))));
    // Checks Nautilus because the Nemo path holds the user's own file, which has to stay.
    EXPECT_FALSE(QFileInfo::exists(scripts(QStringLiteral("Open in Kolvane")).first()));
    EXPECT_TRUE(QFileInfo::exists(serviceMenu(QStringLiteral("preview"))));
    // The image from the clipboard is the entry's one action, so switching it off must take the
    // whole key away and not leave an empty list.
    EXPECT_FALSE(DesktopSandbox::read(entry()).contains("Actions="));
    EXPECT_TRUE(off.removed.contains(serviceMenu(QStringLiteral("open"))));
    EXPECT_TRUE(QFileInfo::exists(userScript));
    EXPECT_TRUE(QFileInfo::exists(sameTitle));

    switchService(QStringLiteral("openFiles"), true);
    switchService(QStringLiteral("newFromImage"), true);
    ServiceRegistration::run(setup(program));
    EXPECT_TRUE(QFileInfo::exists(serviceMenu(QStringLiteral("open"))));
    EXPECT_TRUE(QFileInfo::exists(scripts(QStringLiteral("Open in Kolvane")).first()));
    EXPECT_TRUE(DesktopSandbox::read(entry()).contains("Actions=new-from-image;"));

    // A file manager that has gone from PATH still has its files kept up to date.
    ServiceRegistration::Setup without = setup(program);
    without.fileManagers.clear();
    switchService(QStringLiteral("previewFiles"), false);
    ServiceRegistration::run(without);
    // The menu of the service just switched off goes although no file manager is listed, while the
    // menu of one still on stays: an empty list is no reason to clear everything away.
    EXPECT_FALSE(QFileInfo::exists(serviceMenu(QStringLiteral("preview"))));
    EXPECT_TRUE(QFileInfo::exists(serviceMenu(QStringLiteral("open"))));
}

// On a desktop without a list that names defaults (plain Debian, Xfce, a window manager), the
// system's viewer answers from the system's cache until the user's own cache, which the
// registration makes, names the program first.
TEST_F(ServiceRegistrationTest, ARegistrationChangesNoDefaultApplication)
{
    const QString jpeg = QStringLiteral("image/jpeg");
    const QString png = QStringLiteral("image/png");
    const QString webp = QStringLiteral("image/webp");
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), {jpeg, png});
    int code = -1;
    output(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), sandbox.systemApplications()}, {}, &code);
    ASSERT_EQ(code, 0);
    // A program of the user's own for one more type, and another type nobody opens.
    DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("tiffs.desktop"), QStringLiteral("Tiffs"),
                           {QStringLiteral("image/tiff")});
    output(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), sandbox.userApplications()});
    // These four answers are the state before the registration. Asserting them keeps the later
    // checks from passing merely because the sandbox was set up wrongly.
    ASSERT_EQ(defaultFor(jpeg), QStringLiteral("viewer.desktop"));
    ASSERT_EQ(defaultFor(png), QStringLiteral("viewer.desktop"));
    ASSERT_EQ(defaultFor(QStringLiteral("image/tiff")), QStringLiteral("tiffs.desktop"));
    ASSERT_EQ(defaultFor(webp), QString());

    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    const ServiceRegistration::Outcome first = ServiceRegistration::run(setup(program));
    EXPECT_TRUE(first.written.contains(entry()));
    EXPECT_EQ(defaultFor(jpeg), QStringLiteral("viewer.desktop"));
    EXPECT_EQ(defaultFor(png), QStringLiteral("viewer.desktop"));
    EXPECT_EQ(defaultFor(QStringLiteral("image/tiff")), QStringLiteral("tiffs.desktop"));
    // Nothing opened it before: the program may answer, and no default is written for it.
    EXPECT_EQ(defaultFor(webp), QStringLiteral("com.lowmarsh.kolvane.desktop"));
    const QByteArray list = DesktopSandbox::read(sandbox.configHome() + QStringLiteral("/mimeapps.list"));
    // Answering as the one program that declares a type differs from being its chosen default. The
    // user's list must therefore name neither the type nor the program.
    EXPECT_FALSE(list.contains("image/webp")) << list.toStdString();
    EXPECT_FALSE(list.contains("com.lowmarsh.kolvane")) << list.toStdString();

    // The earlier applications are where File Types gives the types back.
    const std::optional<PlistDictionary> remembered = previous.dictionaryValue(FileTypes::previousAppsKey);
    ASSERT_TRUE(remembered.has_value());
    for (const QString &type : {jpeg, png})
        EXPECT_EQ(remembered->find(type) ? remembered->find(type)->toString() : std::nullopt,
                  std::optional<QString>(QStringLiteral("viewer.desktop")))
            << type.toStdString();
    // WebP had no application before, so there is nothing to remember and nothing to give it back
    // to.
    EXPECT_FALSE(remembered->find(webp));

    // A later start with the entry unchanged reads and writes nothing.
    const ServiceRegistration::Outcome second = ServiceRegistration::run(setup(program));
    EXPECT_TRUE(second.defaultsGivenBack.isEmpty());
    EXPECT_EQ(defaultFor(jpeg), QStringLiteral("viewer.desktop"));
}

// The user's own folder holds another program for JPEG, which never opened them: however the
// program became JPEG's default, File Types gives JPEG back to the viewer that opened them.
TEST_F(ServiceRegistrationTest, AJPEGGivenAndTakenBackGoesToTheViewerThatOpenedItBefore)
{
    const QString jpeg = QStringLiteral("image/jpeg");
    const QString viewer = DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("viewer.desktop"),
                                                  QStringLiteral("Viewer"), {jpeg});
    output(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), sandbox.systemApplications()});
    // The database tool is not run on the user's folder here, so no cache lists the decoy yet and
    // the viewer still answers. The registration then rebuilds that cache, and from there on the
    // decoy is a candidate; a lookup made that late could name it instead of the viewer.
    DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("decoy.desktop"), QStringLiteral("Decoy"), {jpeg});
    ASSERT_EQ(defaultFor(jpeg), QStringLiteral("viewer.desktop"));

    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    ServiceRegistration::run(setup(program));
    ASSERT_EQ(defaultFor(jpeg), QStringLiteral("viewer.desktop"));

    FileTypes::Registry registry = FileTypes::Registry::system();
    // The same store that setup() gives the registration, so File Types finds the viewer
    // remembered there.
    registry.store = &previous;
    FileTypes types(registry);
    // Fetches the rows anew at each call and returns a copy, so a check after reload() or apply()
    // sees the present state. If JPEG has no row, an empty one comes back.
    const auto jpegRow = [&] {
        for (const FileTypes::Row &row : types.rows())
            if (row.type == jpeg)
                return row;
        return FileTypes::Row{};
    };
    EXPECT_FALSE(jpegRow().isOurs);
    // The program becomes the default outside File Types, as a file manager's "Open With" makes it.
    int code = -1;
    output(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("com.lowmarsh.kolvane.desktop"), jpeg}, {}, &code);
    ASSERT_EQ(code, 0);
    // The default was changed by another process, so the rows have to be read again before they
    // can show it.
    types.reload();
    ASSERT_TRUE(jpegRow().isOurs);
    EXPECT_EQ(jpegRow().other, viewer);
    types.apply(false, {jpeg});
    // apply() goes on after it returns. Until isBusy() turns false, neither the problem nor the
    // default is final.
    ASSERT_TRUE(waitUntil([&] { return !types.isBusy(); }, 20000));
    EXPECT_EQ(types.problem(), std::nullopt);
    EXPECT_EQ(defaultFor(jpeg), QStringLiteral("viewer.desktop"));
}

// The entry names its icon and the windows' class; the icon is in the user's icon theme folder
// at 256 × 256 and as SVG, both drawn as the program draws it, and the service menus have names.
TEST_F(ServiceRegistrationTest, TheEntryNamesItsInstalledIconAndTheWindowsClass)
{
    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    ServiceRegistration::run(setup(program));
    const DesktopEntry parsed = DesktopEntry::parse(DesktopSandbox::read(entry()));
    const QString group = QStringLiteral("Desktop Entry");
    EXPECT_EQ(parsed.string(group, QStringLiteral("Icon")), std::optional<QString>(QStringLiteral("com.lowmarsh.kolvane")));
    EXPECT_EQ(parsed.string(group, QStringLiteral("StartupWMClass")), std::optional<QString>(QStringLiteral("kolvane")));
    int validated = -1;
    const QString validation = output(QStringLiteral("desktop-file-validate"), {entry()}, {}, &validated);
    EXPECT_EQ(validated, 0) << validation.toStdString();

    const QString icons = sandbox.dataHome() + QStringLiteral("/icons/hicolor");
    const QString png = icons + QStringLiteral("/256x256/apps/com.lowmarsh.kolvane.png");
    const QString svg = icons + QStringLiteral("/scalable/apps/com.lowmarsh.kolvane.svg");
    const QImage large(png);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.size(), QSize(256, 256));
    // Both pictures are brought to one pixel format first, since the format a PNG is read into can
    // differ from the one the program draws in, and the comparison should be of the pixels.
    EXPECT_EQ(large.convertToFormat(QImage::Format_ARGB32), AppIcon::picture(256).convertToFormat(QImage::Format_ARGB32));
    QImageReader reader(svg);
    // Draws the SVG at the size of the PNG, whatever its natural size, so the same coordinates
    // mean the same place in both. The comparison below allows a difference of 24 per channel, as
    // two renderers do not give identical pixels.
    reader.setScaledSize(QSize(256, 256));
    const QImage scalable = reader.read();
    ASSERT_FALSE(scalable.isNull()) << reader.errorString().toStdString();
    // The two forms draw the same card: the sky, the sun and the hills in the same places.
    for (const QPoint at : {QPoint(128, 40), QPoint(176, 80), QPoint(60, 220), QPoint(200, 230), QPoint(4, 4)})
        for (const auto &[name, channel] : {std::pair{"red", &QColor::red}, std::pair{"green", &QColor::green},
                                            std::pair{"blue", &QColor::blue}, std::pair{"alpha", &QColor::alpha}})
            EXPECT_NEAR((scalable.pixelColor(at).*channel)(), (large.pixelColor(at).*channel)(), 24)
                << name << " at " << at.x() << "," << at.y();
    for (const QString &path : {png, svg})
        EXPECT_TRUE(ServiceRegistration::isOurs(path)) << path.toStdString();
    EXPECT_TRUE(ServiceRegistration::generatedFiles(ServicesDeclaration::program()).contains(png));
    EXPECT_TRUE(ServiceRegistration::generatedFiles(ServicesDeclaration::program()).contains(svg));

    for (const char *verb : {"open", "new-blank", "preview"}) {
        const DesktopEntry menu = DesktopEntry::parse(DesktopSandbox::read(serviceMenu(QString::fromLatin1(verb))));
        EXPECT_TRUE(menu.string(group, QStringLiteral("Name")).has_value()) << verb;
    }
    // Unchanged, nothing is written again.
    EXPECT_TRUE(ServiceRegistration::run(setup(program)).written.isEmpty());
}

} // namespace

// The file manager offers the program for every video it plays, as the desktop sees each file's
// type, not for MP4 and QuickTime alone.
TEST_F(ServiceRegistrationTest, TheOpenAndPreviewMenusListEveryVideoTypeThatPlays)
{
    const QString program = recorder(sandbox.root() + QStringLiteral("/bin/kolvane"));
    ServiceRegistration::run(setup(program));
    const QMimeDatabase mimes;
    for (const char *verb : {"open", "preview"}) {
        SCOPED_TRACE(verb);
        QFile menu(serviceMenu(QString::fromLatin1(verb)));
        ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
        QStringList listed;
        // Reads the raw line instead of using the entry parser. "MimeType=" is nine characters
        // long, so mid(9) is the list itself, and the empty part after the last semicolon is
        // skipped.
        for (const QByteArray &line : menu.readAll().split('\n'))
            if (line.startsWith("MimeType="))
                listed = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const char *extension : {"mp4", "mov", "webm", "mkv", "avi", "m4v"}) {
            // The clips do not exist: the type comes from the extension alone. Asking the
            // installed database, instead of writing the names out, follows the names this
            // machine's file manager would use.
            const QString type = mimes.mimeTypeForFile(QStringLiteral("clip.") + QLatin1String(extension), QMimeDatabase::MatchExtension).name();
            EXPECT_TRUE(listed.contains(type)) << extension << " is " << type.toStdString();
        }
    }
}

// The launch's registration waits its time on the event loop; a quit before then runs it on the
// way out, once, and a later schedule replaces one still waiting.
TEST(DeferredRegistration, RunsOnceAtItsTimeOrAtTheFlushWhicheverComesFirst)
{
    int early = 0;
    DeferredRegistration::schedule(30, [&] { ++early; });
    EXPECT_EQ(early, 0) << "nothing runs before its time";
    EXPECT_TRUE(waitUntil([&] { return early == 1; }, 5000));
    DeferredRegistration::flush();
    EXPECT_EQ(early, 1) << "the flush finds nothing left once the time came";

    int quit = 0;
    // A minute is far longer than the test runs, so a count of one can come only from the flush.
    // The second flush shows that the first one used the function up.
    DeferredRegistration::schedule(60'000, [&] { ++quit; });
    DeferredRegistration::flush();
    DeferredRegistration::flush();
    EXPECT_EQ(quit, 1) << "a quit before its time runs it once";

    int replaced = 0, latest = 0;
    DeferredRegistration::schedule(60'000, [&] { ++replaced; });
    DeferredRegistration::schedule(30, [&] { ++latest; });
    EXPECT_TRUE(waitUntil([&] { return latest == 1; }, 5000));
    // If the replaced function were still waiting behind the new one, this flush would run it and
    // the count below would be 1.
    DeferredRegistration::flush();
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(latest, 1);
}
