#include "app/Uninstaller.h"

#include "app/Credits.h"
#include "app/FileTypes.h"
#include "app/FinderMenu.h"
#include "app/PictureController.h"
#include "app/ServiceRegistration.h"
#include "app/ServicesDeclaration.h"
#include "app/SettingsView.h"
#include "documents/Document.h"
#include "documents/Prompter.h"
#include "documents/Recovery.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/NoFollowRemoval.h"
#include "platform/StandardFolders.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/RunTool.h"
#include "platform/windows/FileReveal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ourName = QStringLiteral("Kolvane");
const QString entryGroup = QStringLiteral("Desktop Entry");
const QString mimePackage = QStringLiteral("com.lowmarsh.kolvane.xml");

std::function<void(int)> &endSeam()
{
    static std::function<void(int)> end;
    return end;
}

bool &running()
{
    static bool value = false;
    return value;
}

// An XDG base folder: the variable when it holds an absolute path, else its default below home.
QString baseFolder(const char *variable, const QString &home, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return home + fallback;
}

// Where a program lies, to tell copies apart: its canonical path, or, once it is gone, its
// cleaned absolute path.
QString placeOf(const QString &program)
{
    const QFileInfo info(program);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The program an entry's Exec line starts, none when it has none or it can't be read.
std::optional<QString> programOf(const QString &entryFile)
{
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return std::nullopt;
    const DesktopEntry entry = DesktopEntry::parse(file.readAll());
    const std::optional<QString> exec = entry.string(entryGroup, QStringLiteral("Exec"));
    if (!exec)
        return std::nullopt;
    const std::optional<QStringList> words = DesktopEntry::splitExec(*exec);
    if (!words || words->isEmpty() || !QDir::isAbsolutePath(words->first()))
        return std::nullopt;
    return words->first();
}

bool existsNoFollow(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isOwnedRegularFile(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::getuid();
}

// The item for an absolute path when it lies below one of the bases (compared on the cleaned
// path, links unresolved); none otherwise.
std::optional<Uninstaller::Item> itemBelow(const QStringList &bases, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString &base : bases) {
        const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
        if (!clean.startsWith(prefix))
            continue;
        const QStringList names = clean.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!names.isEmpty())
            return Uninstaller::Item{base, names};
    }
    return std::nullopt;
}

void removeItem(const Uninstaller::Item &item, Uninstaller::Outcome &outcome)
{
    const NoFollowRemoval::Outcome done =
        item.ownedFileOnly ? NoFollowRemoval::removeOwnedFile(item.base, item.names.value(0), ::getuid())
                           : NoFollowRemoval::remove(item.base, item.names);
    if (done.removed)
        outcome.removed << item.path();
    else if (!done.failures.isEmpty())
        outcome.failures << std::pair(item.path(), done.failures.first().error);
    else if (done.found)
        outcome.failures << std::pair(item.path(), QStringLiteral("It is still there."));
}

// Runs a local loop in short turns, holding back the user's input, until `done` or the time
// is up.
void waitHoldingInput(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    while (!done() && clock.elapsed() < milliseconds) {
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

int unsavedPictures()
{
    int count = 0;
    if (PictureController *controller = PictureController::shared())
        for (const Document *document : controller->documents())
            count += document->isDocumentEdited() ? 1 : 0;
    return count;
}

void showNoHome()
{
    Alert alert;
    alert.message = QStringLiteral("Kolvane can\u2019t be uninstalled.");
    alert.informativeText = Credits::versionString() +
                            QStringLiteral("\n\nYour home folder (HOME) is not set to a folder of your own, so "
                                           "Kolvane can\u2019t tell which files are its own. Nothing was removed.");
    alert.buttons = {QStringLiteral("OK")};
    alert.icon = Alert::Icon::application;
    (void)Prompter::shared().run(alert);
}

} // namespace

namespace Uninstaller {

QString Item::path() const
{
    QString out = base;
    for (const QString &name : names)
        out += (out.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    return out;
}

std::optional<Places> Places::current()
{
    const QString rawHome = qEnvironmentVariable("HOME");
    if (rawHome.isEmpty() || !QDir::isAbsolutePath(rawHome))
        return std::nullopt;
    Places places;
    places.home = QDir::cleanPath(rawHome);
    if (places.home == QLatin1String("/"))
        return std::nullopt;
    places.config = baseFolder("XDG_CONFIG_HOME", places.home, QStringLiteral("/.config"));
    places.data = baseFolder("XDG_DATA_HOME", places.home, QStringLiteral("/.local/share"));
    places.cache = baseFolder("XDG_CACHE_HOME", places.home, QStringLiteral("/.cache"));
    // Looked up only: a folder that isn't there, or isn't ours alone, holds nothing of ours.
    if (Result<QString> temp = StandardFolders::existingTemporaryFolder())
        places.temp = *temp;
    places.domain = ToolSettings::applicationDomain();
    places.app = QCoreApplication::applicationFilePath();

    // Our entries in the user's applications folder only, never a system one; the programs are
    // resolved now, while a link of ours they may name is still there.
    const QDir applications(places.data + QStringLiteral("/applications"));
    const QStringList names =
        applications.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString entry = applications.filePath(name);
        if (!ServiceRegistration::isOurs(entry))
            continue;
        const std::optional<QString> program = programOf(entry);
        if (!program)
            continue;
        const QString place = placeOf(*program);
        places.entries.append({entry, place});
        if (!places.copies.contains(place))
            places.copies << place;
    }
    return places;
}

QStringList Places::allCopies() const
{
    QStringList out{app};
    QStringList seen{placeOf(app)};
    for (const QString &copy : copies) {
        const QString place = placeOf(copy);
        if (seen.contains(place))
            continue;
        seen << place;
        out << copy;
    }
    return out;
}

QList<Item> dataItems(const Places &places)
{
    QList<Item> items{
        {places.data, {ourName}},
        {places.config, {ourName}},
        {places.cache, {ourName}},
    };
    if (places.temp) {
        items.append({*places.temp, {ourName}});
        // Screen captures left behind: our own regular files, "Kolvane-…" with the extension
        // "png" exactly.
        const QStringList names =
            QDir(*places.temp).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString &name : names)
            if (name.startsWith(QLatin1String("Kolvane-")) && QFileInfo(name).suffix() == QLatin1String("png"))
                items.append({*places.temp, {name}, true});
    }
    QList<Item> present;
    for (const Item &item : items)
        if (item.ownedFileOnly ? isOwnedRegularFile(item.path()) : existsNoFollow(item.path()))
            present << item;
    return present;
}

Outcome run(const Places &places, const QList<DefaultsStore *> &stores)
{
    Outcome outcome;
    // What the registrations made, read before our data folder (which keeps the list) goes.
    const QStringList made = ServiceRegistration::madeByUs();
    // 1. The settings: no store writes its file again.
    for (DefaultsStore *store : stores)
        (void)store->removeDomain();

    // 2. The data items.
    for (const Item &item : dataItems(places))
        removeItem(item, outcome);

    // 3. The desktop keeps no permissions for programs.
    outcome.permissionsReset = true;

    // A registration still queued would write the entries again behind the removal.
    (void)ServiceRegistration::queue().waitUntilIdle(10000);

    // 4. Each copy: our desktop entries that start it.
    for (const QString &copy : places.allCopies()) {
        const QString place = placeOf(copy);
        for (const auto &[entry, program] : places.entries) {
            if (program != place || !ServiceRegistration::isOurs(entry))
                continue;
            removeItem(Item{places.data, {QStringLiteral("applications"), QFileInfo(entry).fileName()}}, outcome);
        }
        outcome.unregistered << copy;
    }
    // A program in the system's own folders, or one the user may not remove, was installed for
    // the whole system.
    if (!places.app.isEmpty()) {
        const QString folder = QDir::cleanPath(QFileInfo(places.app).absolutePath());
        const bool systemFolder = folder == QLatin1String("/usr") || folder.startsWith(QLatin1String("/usr/")) ||
                                  folder == QLatin1String("/bin") || folder == QLatin1String("/sbin");
        outcome.systemInstall = systemFolder || !QFileInfo(folder).isWritable();
    }

    // 5. The file-manager entries: the status table's, then every generated file still ours.
    FinderMenu::removeEntries();
    const QStringList bases{places.data, places.config, places.home};
    for (const QString &file : ServiceRegistration::generatedFiles(ServicesDeclaration::program())) {
        if (!ServiceRegistration::isOurs(file))
            continue;
        if (const std::optional<Item> item = itemBelow(bases, file))
            removeItem(*item, outcome);
    }

    // 6. The MIME package, then the desktop's caches.
    const Item package{places.data, {QStringLiteral("mime"), QStringLiteral("packages"), mimePackage}};
    if (existsNoFollow(package.path()))
        removeItem(package, outcome);
    // Each where it is installed, and over a folder only when that is there (the tools would
    // make it).
    const auto tool = [](const QString &name, const QStringList &arguments, const QString &folder) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty() && (folder.isEmpty() || QFileInfo(folder).isDir()))
            (void)runTool(program, arguments);
    };
    const QString mime = places.data + QStringLiteral("/mime");
    const QString applications = places.data + QStringLiteral("/applications");
    tool(QStringLiteral("update-mime-database"), {mime}, mime);
    tool(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), applications}, applications);
    tool(QStringLiteral("kbuildsycoca5"), {}, {});
    // 7. What the registrations alone made: emptied folders, the MIME database of our package
    // alone, the desktop cache of our entry alone.
    outcome.removed << ServiceRegistration::removeWhatWeMade(made);
    return outcome;
}

QString confirmationText(int unsavedPictures)
{
    QString text = Credits::versionString() +
                   QStringLiteral("\n\nThis removes everything Kolvane keeps on this computer:\n"
                                  "\u2022 its settings, colors and window choices\n"
                                  "\u2022 the stamps you saved, and crash-recovery copies\n"
                                  "\u2022 caches and temporary files\n"
                                  "\u2022 its \u201COpen With\u201D and default-app choices: pictures open in what "
                                  "opened them before\n"
                                  "\u2022 its file manager right-click items, desktop entries and Photos editing "
                                  "extension, for this copy and every other copy of Kolvane on this computer\n\n"
                                  "Your pictures are not touched.");
    if (unsavedPictures >= 1)
        text += QStringLiteral("\n\n") + QString::number(unsavedPictures) + QStringLiteral(" open picture") +
                (unsavedPictures == 1 ? QStringLiteral(" has") : QStringLiteral("s have")) +
                QStringLiteral(" unsaved changes that will be lost.");
    text += QStringLiteral("\n\nAfterwards the file manager shows Kolvane, so you can move it to the trash, and "
                           "Kolvane quits.");
    return text;
}

QString resultText(const Outcome &outcome)
{
    const qsizetype removed = outcome.removed.size();
    QString text = Credits::versionString() + QStringLiteral("\n\nRemoved ") + QString::number(removed) +
                   QStringLiteral(" item") + (removed == 1 ? QString() : QStringLiteral("s")) + QLatin1Char('.');
    if (!outcome.failures.isEmpty()) {
        QStringList lines;
        for (const auto &failure : outcome.failures)
            lines << QStringLiteral("\u2022 ") + failure.first;
        text += QStringLiteral("\n\nThese could not be removed; delete them in the file manager:\n") +
                lines.join(QLatin1Char('\n'));
    }
    if (!outcome.permissionsReset)
        text += QStringLiteral("\n\nThe permissions could not all be reset.");
    text += QStringLiteral("\n\nIf Kolvane still shows in the desktop's settings (for example under default "
                           "applications), remove it there.");
    const qsizetype copies = outcome.unregistered.size();
    if (copies >= 2) {
        QStringList lines;
        for (qsizetype i = 1; i < copies; ++i)
            lines << QStringLiteral("\u2022 ") + outcome.unregistered.at(i);
        text += QStringLiteral("\n\n") + QString::number(copies - 1) + QStringLiteral(" other cop") +
                (copies == 2 ? QStringLiteral("y") : QStringLiteral("ies")) +
                QStringLiteral(" of Kolvane no longer show in Open With, right-click or Photos:\n") +
                lines.join(QLatin1Char('\n'));
    }
    // The program is removed with the folder it came in, beside its helper programs.
    const QString folder = outcome.unregistered.isEmpty() ? QString()
                                                          : QFileInfo(outcome.unregistered.first()).absolutePath();
    const QString trash = QStringLiteral(" to the trash in the file manager window that opens now.");
    if (outcome.systemInstall) {
        text += QStringLiteral("\n\nLast step: Kolvane is installed for the whole system, in \u201C") + folder +
                QStringLiteral("\u201D; the system\u2019s package manager removes it.");
        if (copies >= 2)
            text += QStringLiteral(" Move its other copies") + trash;
    } else {
        text += QStringLiteral("\n\nLast step: move the folder \u201C") + folder +
                QStringLiteral("\u201D, which holds Kolvane and its helper programs") +
                (copies >= 2 ? QStringLiteral(", and the other copies") : QString()) + trash;
    }
    return text;
}

bool isRunning()
{
    return running();
}

void setEndForTesting(std::function<void(int status)> end)
{
    endSeam() = std::move(end);
}

void uninstall()
{
    if (running())
        return;
    // Without a home of its own nothing can tell our files from anyone's: refused before asking.
    if (!Places::current()) {
        showNoHome();
        return;
    }

    Alert confirmation;
    confirmation.message = QStringLiteral("Uninstall Kolvane?");
    confirmation.informativeText = confirmationText(unsavedPictures());
    confirmation.buttons = {QStringLiteral("Uninstall"), QStringLiteral("Cancel")};
    confirmation.destructive = 0;
    confirmation.icon = Alert::Icon::application;
    if (Prompter::shared().run(confirmation).button != 0)
        return;

    running() = true;
    SettingsView::setRefused(true);

    // The picture types go back to what opened them before; the hand-back is waited for a while,
    // holding the user's input back meanwhile (a second Uninstall, say).
    auto *types = new FileTypes(FileTypes::Registry::system());
    QStringList identifiers;
    for (const FileTypes::Row &row : types->rows())
        identifiers << row.type;
    types->apply(false, identifiers);
    waitHoldingInput([types] { return !types->isBusy(); }, handBackWaitMs);
    // A hand-back still running reports to the model when its xdg-mime ends: kept until then.
    if (types->isBusy())
        QObject::connect(types, &FileTypes::busyChanged, types, [types] {
            if (!types->isBusy())
                types->deleteLater();
        });
    else
        delete types;

    if (Recovery *recovery = Recovery::shared())
        recovery->stop();

    const std::optional<Places> places = Places::current();
    Outcome outcome;
    if (places)
        outcome = run(*places, DefaultsStore::sharedStores());

    Alert result;
    result.message = outcome.failures.isEmpty() ? QStringLiteral("Kolvane\u2019s data is removed.")
                                                : QStringLiteral("Most of Kolvane\u2019s data is removed.");
    result.informativeText = resultText(outcome);
    result.buttons = {QStringLiteral("Show in File Manager and Quit")};
    result.icon = Alert::Icon::application;
    (void)Prompter::shared().run(result);

    QList<QUrl> shown;
    for (const QString &copy : outcome.unregistered)
        shown << QUrl::fromLocalFile(copy);
    if (shown.isEmpty())
        shown << QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
    // Kept alive past the wait: the answer may come after it.
    const auto answered = std::make_shared<bool>(false);
    FileReveal::reveal(shown, [answered] { *answered = true; });
    waitHoldingInput([answered] { return *answered; }, 2000);

    if (endSeam()) {
        endSeam()(0);
        running() = false;
        SettingsView::setRefused(false);
        return;
    }
    ::_exit(0);
}

} // namespace Uninstaller
