/*
 * Keeps the program's desktop integration on disk: the application entry, the package's MIME type,
 * two icons and the file managers' menu files. run works out the wanted bytes for each path,
 * removes marked menu files that are no longer wanted, writes what differs, and then starts the
 * database tools for what changed. The marker tells it which existing generated files it may
 * replace. schedule gathers the Setup first and lets run work on a serial queue. Folders and a
 * cache that came into being are recorded, and removeWhatWeMade can take them away again from such
 * a list.
 */
#include "app/ServiceRegistration.h"

#include "app/AppIcon.h"
#include "app/FinderMenu.h"
#include "app/ServicesDeclaration.h"
#include "objects/ToolSettings.h"
#include "files/AudiovisualTypes.h"
#include "platform/AtomicWrite.h"
#include "platform/Dispatch.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/RunTool.h"
#include "platform/desktop/XdgFolders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <map>

// The text has to stay one line of plain ASCII without “--”: it goes into shell and desktop-entry
// comment lines, an XML comment and, as Latin-1, a PNG chunk, while isOurs looks for its UTF-8
// bytes. Files carrying a different text count as someone else's and are neither rewritten nor
// removed by run.
const QString ServiceRegistration::marker =
    QStringLiteral("Made by Kolvane, which rewrites and removes this file itself.");

namespace {

const QString entryGroup = QStringLiteral("Desktop Entry");
const QString packageMime = QStringLiteral("application/x-kolvane-layers");
constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::ExeOther;

struct Wanted {
    QByteArray bytes;
    bool executable = false;
};

enum class Format { serviceMenu, script };

struct FileManager {
    const char *program;
    Format format;
    // The folder of our files.
    QString folder() const
    {
        const QString name = QString::fromLatin1(program);
        if (format == Format::serviceMenu)
            return XdgFolders::dataHome() + QStringLiteral("/kio/servicemenus");
        // caja keeps its scripts under the configuration folder; nautilus and nemo use a scripts
        // folder of their own under the data folder. run picks the base for missingFolders by the
        // same split.
        if (name == QLatin1String("caja"))
            return XdgFolders::configHome() + QStringLiteral("/caja/scripts");
        return XdgFolders::dataHome() + QLatin1Char('/') + name + QStringLiteral("/scripts");
    }
};

const FileManager knownManagers[] = {
    {"dolphin", Format::serviceMenu},
    {"nautilus", Format::script},
    {"nemo", Format::script},
    {"caja", Format::script},
};

QString applicationsFolder()
{
    return XdgFolders::dataHome() + QStringLiteral("/applications");
}

QString entryPath()
{
    // run gives DefaultAppsKeeper this file name as the entry's id, so a change has to be made in
    // both places.
    return applicationsFolder() + QStringLiteral("/com.lowmarsh.kolvane.desktop");
}

QString mimeFolder()
{
    return XdgFolders::dataHome() + QStringLiteral("/mime");
}

QString mimePath()
{
    return mimeFolder() + QStringLiteral("/packages/com.lowmarsh.kolvane.xml");
}

QString iconFolder()
{
    return XdgFolders::dataHome() + QStringLiteral("/icons/hicolor");
}

QString scalableIconPath()
{
    return iconFolder() + QStringLiteral("/scalable/apps/") + QLatin1String(AppIcon::themeName) + QStringLiteral(".svg");
}

QString largeIconPath()
{
    return iconFolder() + QStringLiteral("/256x256/apps/") + QLatin1String(AppIcon::themeName) + QStringLiteral(".png");
}

// PNG's chunk checksum (the CRC-32 of ISO 3309 over the chunk's type and data).
quint32 pngChecksum(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps a byte such as 0x89 from being sign-extended to 0xFFFFFF89, which would
        // flip the upper bits of the sum.
        crc ^= quint8(byte);
        // One bit at a time, low bit first: when that bit is set, 0 - 1 gives a mask of all ones
        // and the polynomial is mixed in; otherwise the mask is 0 and there is just the shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// The icon at 256 × 256 as a PNG with our mark in a comment chunk right after the header, where
// isOurs reads it (Qt writes its text chunks after the pixels).
QByteArray largeIcon()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!AppIcon::picture(256).convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
        return {};
    // The signature (8 bytes) and IHDR (4 length, 4 type, 13 data, 4 checksum).
    constexpr qsizetype afterHeader = 8 + 25;
    // Type, keyword, a zero byte, then the text, as a tEXt chunk wants it. With the 61-character
    // marker that is 4 + 7 + 1 + 61 = 73 bytes.
    const QByteArray body = QByteArrayLiteral("tEXtComment") + '\0' + ServiceRegistration::marker.toLatin1();
    QByteArray chunk;
    const auto appendNumber = [&chunk](quint32 value) {
        // PNG numbers go high byte first: 69 becomes the hex bytes 00 00 00 45.
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((value >> shift) & 0xFF));
    };
    // The length counts the data without the four type letters, 73 - 4 = 69, while the checksum
    // covers both type and data.
    appendNumber(quint32(body.size() - 4));
    chunk.append(body);
    appendNumber(pngChecksum(body));
    // The marker then starts at byte 33 + 4 + 4 + 8 = 49 and ends before byte 110, within the 512
    // bytes isOurs reads.
    return bytes.insert(afterHeader, chunk);
}

QString canonical(const QString &mime)
{
    // An alias turns into its main name, so that two names of one type fold into one in
    // removeDuplicates; a name the database does not know is kept.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
    return type.isValid() ? type.name() : mime;
}

QStringList pictureMimes()
{
    QStringList out;
    for (const QString &identifier : readablePictureTypes())
        if (const auto type = ContentType::fromIdentifier(identifier); type && !type->mimeType.isEmpty())
            out.append(canonical(type->mimeType));
    // A fixed order keeps the generated bytes the same from run to run; otherwise run could see a
    // change and rewrite the entry and menus.
    out.sort();
    out.removeDuplicates();
    return out;
}

QStringList mimesFor(const QString &verb, const QStringList &pictures)
{
    // new-blank takes folders and pictures; open takes folders, pictures, videos and packages;
    // another verb, such as preview, gets the same as open without folders.
    QStringList out = pictures;
    if (verb == QLatin1String("new-blank"))
        return QStringList{QStringLiteral("inode/directory")} + out;
    // Every video type we play, as the open road takes them all.
    for (const QString &video : playableVideoMimeTypes())
        out << canonical(video);
    out.removeDuplicates();
    out << packageMime;
    if (verb == QLatin1String("open"))
        out.prepend(QStringLiteral("inode/directory"));
    return out;
}

bool needsQuoting(const QString &path)
{
    return DesktopEntry::quoteExecArgument(path) != path || path.contains(QLatin1Char('%'));
}

// The program as the entries name it: its own path when that needs no quoting, else a link of
// ours (xdg-mime looks for Exec's first word as written, and GLib refuses a "%" in it).
QString programForEntries(const QString &program)
{
    if (!needsQuoting(program))
        return program;
    const QString link = ServiceRegistration::programLink();
    // The link is made anew when it points elsewhere, for instance after the program has moved.
    // The old one is removed first because QFile::link does not overwrite. A missing link has an
    // empty target and takes the same path.
    if (QFileInfo(link).symLinkTarget() != QFileInfo(program).absoluteFilePath()) {
        QDir().mkpath(QFileInfo(link).absolutePath());
        QFile::remove(link);
        QFile::link(program, link);
    }
    return link;
}

QString shellQuoted(const QString &text)
{
    QString out = text;
    // Inside single quotes the shell takes everything literally but the quote itself, so it's
    // becomes 'it'\''s': close, an escaped quote, open again.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QByteArray desktopEntry(const QString &program, bool clipboardAction, const QStringList &pictures)
{
    const QString exec = DesktopEntry::quoteExecArgument(program);
    DesktopEntry entry;
    entry.comments << ServiceRegistration::marker;
    entry.setRaw(entryGroup, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setRaw(entryGroup, QStringLiteral("Name"), QStringLiteral("Kolvane"));
    entry.setRaw(entryGroup, QStringLiteral("GenericName"), QStringLiteral("Picture Editor"));
    entry.setString(entryGroup, QStringLiteral("Exec"), exec + QStringLiteral(" -- %F"));
    entry.setString(entryGroup, QStringLiteral("TryExec"), program);
    entry.setRaw(entryGroup, QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.setRaw(entryGroup, QStringLiteral("Categories"), QStringLiteral("Graphics;Viewer;"));
    entry.setRaw(entryGroup, QStringLiteral("Icon"), QLatin1String(AppIcon::themeName));
    // The windows' X11 class, so task bars put them under this entry.
    entry.setRaw(entryGroup, QStringLiteral("StartupWMClass"), QStringLiteral("kolvane"));
    // Videos are left out here, although the open and preview menus list them, so the entry does
    // not claim video types for the program.
    entry.setList(entryGroup, QStringLiteral("MimeType"), QStringList(pictures) << packageMime);
    if (clipboardAction) {
        const QString group = QStringLiteral("Desktop Action new-from-image");
        entry.setRaw(entryGroup, QStringLiteral("Actions"), QStringLiteral("new-from-image;"));
        entry.setRaw(group, QStringLiteral("Name"), QStringLiteral("New Kolvane Picture from Clipboard"));
        entry.setString(group, QStringLiteral("Exec"), exec + QStringLiteral(" --service new-from-image"));
    }
    return entry.toBytes();
}

QByteArray mimeInfo()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- ")
           + ServiceRegistration::marker.toUtf8()
           + QByteArrayLiteral(" -->\n"
                               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                               "  <mime-type type=\"application/x-kolvane-layers\">\n"
                               "    <comment>Kolvane Package</comment>\n"
                               "    <glob pattern=\"*.kvp\"/>\n"
                               "  </mime-type>\n"
                               "</mime-info>\n");
}

QByteArray serviceMenu(const QString &program, const QString &verb, const QString &title, const QStringList &pictures)
{
    const QString action = QStringLiteral("kolvane-") + verb;
    const QString group = QStringLiteral("Desktop Action ") + action;
    DesktopEntry entry;
    entry.comments << ServiceRegistration::marker;
    entry.setRaw(entryGroup, QStringLiteral("Type"), QStringLiteral("Service"));
    entry.setRaw(entryGroup, QStringLiteral("X-KDE-ServiceTypes"), QStringLiteral("KonqPopupMenu/Plugin"));
    entry.setString(entryGroup, QStringLiteral("Name"), title);
    entry.setList(entryGroup, QStringLiteral("MimeType"), mimesFor(verb, pictures));
    entry.setRaw(entryGroup, QStringLiteral("Actions"), action + QLatin1Char(';'));
    entry.setString(group, QStringLiteral("Name"), title);
    entry.setString(group, QStringLiteral("Exec"),
                    DesktopEntry::quoteExecArgument(program) + QStringLiteral(" --service ") + verb
                        + QStringLiteral(" -- %F"));
    return entry.toBytes();
}

// arg with several texts replaces them in one pass, so a “%2” inside the program's path is not
// taken for a placeholder. The quoted $@ keeps file names with spaces whole, and exec puts the
// program in the shell's place.
QByteArray script(const QString &program, const QString &verb)
{
    // The file manager runs it in the shown folder with the selection as its arguments.
    return QStringLiteral("#!/bin/sh\n# %1\nexec %2 --service %3 -- \"$@\"\n")
        .arg(ServiceRegistration::marker, shellQuoted(program), verb)
        .toUtf8();
}

// The file managers show a script's file name as its menu text, so the title is used as it is,
// with “/” replaced because a file name cannot hold it.
QString scriptName(const QString &title)
{
    return QString(title).replace(QLatin1Char('/'), QLatin1Char('-'));
}

bool flagOff(const PlistDictionary &table, const FinderMenu::Service &service, const QString &flag)
{
    // A service is off when the table holds an explicit false; a missing row, a row that is no
    // dictionary or one without the flag counts as on.
    const PlistValue *value = table.find(FinderMenu::statusKey(service.title, service.message));
    const PlistDictionary *entry = value ? value->toDictionary() : nullptr;
    const PlistValue *setting = entry ? entry->find(flag) : nullptr;
    return setting && setting->toBoolean() == false;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Our marked files in a file manager's folder.
QStringList oursIn(const FileManager &manager)
{
    QStringList out;
    const QDir dir(manager.folder());
    // Service menus have a fixed name pattern, so other files need not be read. Scripts are named
    // after their titles, so the folder's files are all searched for the marker; that way a script
    // left from an earlier title is found too, and run can remove it.
    const QStringList names = manager.format == Format::serviceMenu
                                  ? dir.entryList({QStringLiteral("com.lowmarsh.kolvane-*.desktop")}, QDir::Files)
                                  : dir.entryList(QDir::Files);
    for (const QString &name : names)
        if (ServiceRegistration::isOurs(dir.filePath(name)))
            out.append(dir.filePath(name));
    return out;
}

QString madeRecord()
{
    return XdgFolders::dataHome() + QStringLiteral("/Kolvane/made-by-registration");
}

// The folders from `folder` up that do not exist yet, the top-most last, below `base`.
QStringList missingFolders(const QString &folder, const QString &base)
{
    QStringList out;
    QString at = QDir::cleanPath(folder);
    const QString root = QDir::cleanPath(base);
    // Climbs until it meets an existing folder or the base itself. With kio missing below the data
    // folder, kio/servicemenus gives first kio/servicemenus and then kio. The slash after the root
    // keeps a sibling such as share2 from passing for a part of share.
    while (at.startsWith(root + QLatin1Char('/')) && !QFileInfo::exists(at)) {
        out << at;
        at = QFileInfo(at).absolutePath();
    }
    return out;
}

void remember(const QStringList &made)
{
    if (made.isEmpty())
        return;
    // Added to the earlier list rather than replacing it, because a folder made by a former run
    // exists by now and is not found missing again.
    QStringList all = ServiceRegistration::madeByUs();
    for (const QString &path : made)
        if (!all.contains(path))
            all << path;
    QDir().mkpath(QFileInfo(madeRecord()).absolutePath());
    (void)writeFileAtomically(madeRecord(), (all.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace

QStringList ServiceRegistration::madeByUs()
{
    QStringList out;
    for (const QString &line : QString::fromUtf8(readAll(madeRecord())).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(line))
            out << QDir::cleanPath(line);
    return out;
}

QStringList ServiceRegistration::removeWhatWeMade(const QStringList &made)
{
    QStringList removed;
    const QString mime = QDir::cleanPath(mimeFolder());
    const QString cache = QDir::cleanPath(applicationsFolder() + QStringLiteral("/mimeinfo.cache"));
    // Deepest first, so a folder is looked at once what it held has gone.
    QStringList ordered = made;
    // A folder's path is shorter than that of anything in it, so sorting by length is enough:
    // applications/mimeinfo.cache comes before applications.
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &path : std::as_const(ordered)) {
        const QFileInfo info(path);
        if (info.isSymLink())
            continue;
        if (path == cache) {
            // Only while no other entry is beside it: then the cache lists nothing of anyone's.
            if (info.isFile() && QDir(applicationsFolder()).entryList({QStringLiteral("*.desktop")}, QDir::Files).isEmpty()
                && QFile::remove(path))
                removed << path;
            continue;
        }
        if (path == mime && info.isDir()) {
            // A database made for our package alone: nothing else's is left to build it from.
            const QDir packages(mime + QStringLiteral("/packages"));
            if (packages.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()
                && QDir(mime).removeRecursively())
                removed << path;
            continue;
        }
        // rmdir takes an empty folder alone, so one that still holds someone's files stays and is
        // absent from the result.
        if (info.isDir() && QDir().rmdir(path))
            removed << path;
    }
    return removed;
}

QString ServiceRegistration::programLink()
{
    return XdgFolders::dataHome() + QStringLiteral("/Kolvane/bin/kolvane");
}

bool ServiceRegistration::isOurs(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        return false;
    // The mark stands in the first lines.
    return file.read(512).contains(marker.toUtf8());
}

ServiceRegistration::Setup ServiceRegistration::Setup::forProgram()
{
    Setup setup;
    setup.program = QCoreApplication::applicationFilePath();
    for (const FileManager &manager : knownManagers)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(manager.program)).isEmpty())
            setup.fileManagers.append(QString::fromLatin1(manager.program));
    setup.declaration = ServicesDeclaration::program();
    // Read here, on the main thread: the queue's task touches none of the codec's tables, which
    // the process takes down at its end.
    setup.pictureTypes = pictureMimes();
    setup.defaults = DefaultAppsKeeper::Desktop::system();
    setup.defaults.store = ToolSettings::sharedDefaults();
    setup.tool = [](const QString &tool, const QStringList &arguments) {
        const QString path = QStandardPaths::findExecutable(tool);
        return path.isEmpty() ? -1 : runTool(path, arguments);
    };
    return setup;
}

ServiceRegistration::Outcome ServiceRegistration::run(const Setup &setup)
{
    const QString program = programForEntries(setup.program);
    const PlistDictionary table = FinderMenu::table(setup.statusFolder);

    std::map<QString, Wanted> wanted;
    QStringList managed;  // files we may remove when not wanted
    bool clipboardAction = true;
    QList<std::pair<QString, QString>> fileServices;  // verb, title
    const PlistValue::Array *list = setup.declaration.toArray();
    for (const FinderMenu::Service &service : FinderMenu::services(setup.declaration)) {
        QString verb;
        // The services list gives a title and message but the verb comes from the declaration, so
        // that is searched for the entry with the same NSMessage. Without a match the verb stays
        // empty and the service gets no menu file.
        for (const PlistValue &item : list ? *list : PlistValue::Array()) {
            const PlistDictionary *entry = item.toDictionary();
            const PlistValue *message = entry ? entry->find(QStringLiteral("NSMessage")) : nullptr;
            if (message && message->toString() == service.message)
                verb = ServicesDeclaration::verbOf(*entry);
        }
        if (verb == QLatin1String("new-from-image")) {
            // This service works on the clipboard and not on files, so it becomes an action of the
            // application entry and answers to a flag of its own.
            clipboardAction = !flagOff(table, service, QStringLiteral("enabled_services_menu"));
        } else if (!verb.isEmpty() && !flagOff(table, service, QStringLiteral("enabled_context_menu"))) {
            fileServices.append({verb, service.title});
        }
    }

    const QStringList pictures = setup.pictureTypes.isEmpty() ? pictureMimes() : setup.pictureTypes;
    wanted[entryPath()] = {desktopEntry(program, clipboardAction, pictures), false};
    wanted[mimePath()] = {mimeInfo(), false};
    wanted[scalableIconPath()] = {AppIcon::svg(marker.toUtf8()), false};
    wanted[largeIconPath()] = {largeIcon(), false};
    for (const FileManager &manager : knownManagers) {
        const QStringList existing = oursIn(manager);
        managed += existing;
        // A manager that is not in the setup still has its files kept current when it holds some
        // of ours already.
        if (!setup.fileManagers.contains(QString::fromLatin1(manager.program)) && existing.isEmpty())
            continue;
        for (const auto &[verb, title] : fileServices) {
            if (manager.format == Format::serviceMenu)
                wanted[manager.folder() + QStringLiteral("/com.lowmarsh.kolvane-") + verb + QStringLiteral(".desktop")] =
                    {serviceMenu(program, verb, title, pictures), true};
            else
                wanted[manager.folder() + QLatin1Char('/') + scriptName(title)] = {script(program, verb), true};
        }
    }

    // The desktop's answers before a new or changed entry (and its cache) can change them.
    const QString entry = entryPath();
    // False for someone else's file as well, since the write loop skips it and the defaults cannot
    // change through it.
    const bool entryChanges = !QFileInfo(entry).exists() || (isOurs(entry) && readAll(entry) != wanted[entry].bytes);
    DefaultAppsKeeper keeper(setup.defaults, QStringLiteral("com.lowmarsh.kolvane.desktop"),
                             QStringList(pictures) << packageMime);
    if (entryChanges)
        keeper.readBefore();

    Outcome outcome;
    QStringList made;
    // Noted before the tools run, as update-desktop-database may create the cache; the check near
    // the end then records it as made by us.
    const bool hadCache = QFileInfo::exists(applicationsFolder() + QStringLiteral("/mimeinfo.cache"));
    // `managed` holds marked files alone. What goes here is, for example, the menu file of a
    // service switched off since, or a script under an old title.
    for (const QString &path : managed)
        if (!wanted.count(path) && QFile::remove(path))
            outcome.removed.append(path);
    for (const auto &[path, want] : wanted) {
        const QFileInfo info(path);
        // Someone else's file under our name stays as it is.
        if (info.exists() && !isOurs(path))
            continue;
        const bool sameBytes = info.exists() && readAll(path) == want.bytes;
        // Just the required bits are compared, so extra ones do no harm. A file with the right
        // bytes but missing bits gets them set below without being rewritten, and still counts as
        // written.
        const bool sameMode = !want.executable || (info.permissions() & executable) == executable;
        if (sameBytes && sameMode)
            continue;
        const QString base = path.startsWith(XdgFolders::configHome() + QLatin1Char('/')) ? XdgFolders::configHome()
                                                                                           : XdgFolders::dataHome();
        made += missingFolders(info.absolutePath(), base);
        QDir().mkpath(info.absolutePath());
        if (!sameBytes && !writeFileAtomically(path, want.bytes))
            continue;
        if (want.executable)
            QFile::setPermissions(path, executable);
        outcome.written.append(path);
    }

    const auto tool = [&](const QString &name, const QStringList &arguments) {
        if (setup.tool)
            setup.tool(name, arguments);
        outcome.toolsRun.append((QStringList{name} + arguments).join(QLatin1Char(' ')));
    };
    // The tools are tied to files written or removed in this run, so a run that changes nothing
    // starts none.
    if (outcome.written.contains(mimePath()))
        tool(QStringLiteral("update-mime-database"), {mimeFolder()});
    if (outcome.written.contains(entryPath()))
        tool(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), applicationsFolder()});
    if ((!outcome.written.isEmpty() || !outcome.removed.isEmpty())
        && !QStandardPaths::findExecutable(QStringLiteral("kbuildsycoca5")).isEmpty())
        tool(QStringLiteral("kbuildsycoca5"), {});
    // Comes after update-desktop-database, so the keeper works with the new entry and cache in
    // place; when the entry could not be written there is nothing to give back.
    if (entryChanges && outcome.written.contains(entry))
        outcome.defaultsGivenBack = keeper.restore();
    if (!hadCache && QFileInfo::exists(applicationsFolder() + QStringLiteral("/mimeinfo.cache")))
        made << QDir::cleanPath(applicationsFolder() + QStringLiteral("/mimeinfo.cache"));
    remember(made);
    return outcome;
}

SerialQueue &ServiceRegistration::queue()
{
    static SerialQueue services(QStringLiteral("Kolvane.services"), Dispatch::Priority::utility);
    return services;
}

void ServiceRegistration::schedule()
{
    // The setup is read on the main thread; the files are written on the queue, one run at a time.
    Setup setup = Setup::forProgram();
    queue().async([setup] { run(setup); });
}

// Lists the paths that run could write for a declaration, for all known managers whether installed
// or not, and whether or not a service is switched off or a file exists. The names are built here
// a second time and have to follow those in run.
QStringList ServiceRegistration::generatedFiles(const PlistValue &declaration)
{
    QStringList out{entryPath(), mimePath(), scalableIconPath(), largeIconPath()};
    const PlistValue::Array *list = declaration.toArray();
    for (const PlistValue &item : list ? *list : PlistValue::Array()) {
        const PlistDictionary *entry = item.toDictionary();
        const QString verb = entry ? ServicesDeclaration::verbOf(*entry) : QString();
        if (verb.isEmpty() || verb == QLatin1String("new-from-image"))
            continue;
        QString title;
        // The item is wrapped in a list of its own because FinderMenu::services takes a whole
        // declaration; this yields the title from the same source run uses for the script's name.
        for (const FinderMenu::Service &service : FinderMenu::services(PlistValue::Array{item}))
            title = service.title;
        for (const FileManager &manager : knownManagers)
            out.append(manager.format == Format::serviceMenu
                           ? manager.folder() + QStringLiteral("/com.lowmarsh.kolvane-") + verb + QStringLiteral(".desktop")
                           : manager.folder() + QLatin1Char('/') + scriptName(title));
    }
    out.append(programLink());
    return out;
}
