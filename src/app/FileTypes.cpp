/*
 * Holds a table of picture types with the application that opens each, and changes those defaults
 * one at a time through the functions in Registry. reload() asks the desktop and rebuilds the
 * rows. apply() turns the chosen rows into a queue; runNext() starts one step, and finishStep()
 * records its outcome, reloads and calls runNext() again until the queue is empty. When a type
 * becomes ours, the application it had is stored, and handBackApp() looks there first when the
 * type is given back.
 */
#include "app/FileTypes.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// An alias becomes the main name of its type, so rows, stored keys and queries agree on one
// spelling. A name the MIME database doesn't know passes through unchanged and still gets its row.
QString canonical(const QString &mime)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
    return type.isValid() ? type.name() : mime;
}

// Makes two spellings of a path comparable as text: /a/b/../c.desktop becomes /a/c.desktop.
// Symbolic links are not resolved.
QString clean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString xdgMime()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
}

// Returns as soon as the process is started, which lets a caller launch several and then pass each
// to answerOf().
std::unique_ptr<QProcess> startQuery(const QString &program, const QString &type)
{
    auto process = std::make_unique<QProcess>();
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start(program, {QStringLiteral("query"), QStringLiteral("default"), type});
    return process;
}

// Blocks for up to ten seconds. The desktop answers with an ID, while a row holds a path, so the
// ID is looked up; one whose entry can't be found counts as no application.
std::optional<QString> answerOf(QProcess &process)
{
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    const QString id = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    const QString path = findDesktopEntry(id);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

FileTypes::Registry FileTypes::Registry::system()
{
    Registry registry;
    // Answers are gathered in the order asked, one for each type, as reload() matches them to its
    // rows by position.
    registry.current = [](const QStringList &types) {
        QList<std::optional<QString>> out;
        const QString program = xdgMime();
        if (program.isEmpty()) {
            out.resize(types.size());
            return out;
        }
        // All queries run at once; each is a shell script of its own.
        std::vector<std::unique_ptr<QProcess>> queries;
        for (const QString &type : types)
            queries.push_back(startQuery(program, type));
        for (auto &query : queries)
            out.append(answerOf(*query));
        return out;
    };
    registry.all = [](const QString &type) {
        QStringList out;
        for (const QString &id : MimeApps::applications(type))
            if (const QString path = findDesktopEntry(id); !path.isEmpty())
                out.append(path);
        return out;
    };
    // Runs asynchronously once the checks pass: the process lives on after this function returns,
    // and its own signals report the result and delete it. The failed checks report before
    // returning.
    registry.set = [](const QString &app, const QString &type,
                      std::function<void(std::optional<QString>)> completion) {
        const QString id = desktopId(app);
        const QString program = xdgMime();
        // The ID must also lead back to an entry, or the desktop would be given a default it can't
        // find. A leading dash would be taken for an option.
        if (id.isEmpty() || id.startsWith(QLatin1Char('-')) || findDesktopEntry(id).isEmpty()) {
            completion(QStringLiteral("The app is not installed where the desktop looks for apps."));
            return;
        }
        if (program.isEmpty()) {
            completion(QStringLiteral("xdg-mime is not installed."));
            return;
        }
        auto *process = new QProcess;
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setInputChannelMode(QProcess::ForwardedInputChannel);
        // Shared by both handlers so that the completion runs once, whichever of them comes first.
        auto done = std::make_shared<bool>(false);
        // A process that fails to start never emits finished, so it is reported here. Other errors
        // are left to the finished handler: a crash arrives there with an exit status other than
        // NormalExit.
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, completion, done](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart || *done)
                                 return;
                             *done = true;
                             completion(QStringLiteral("xdg-mime could not be started."));
                             process->deleteLater();
                         });
        QObject::connect(process, &QProcess::finished, process,
                         [process, completion, done, id, type, program](int code, QProcess::ExitStatus status) {
                             if (*done)
                                 return;
                             *done = true;
                             process->deleteLater();
                             if (status != QProcess::NormalExit || code != 0) {
                                 const QString errors = QString::fromUtf8(process->readAllStandardError()).trimmed();
                                 // Only the first line is shown, since the text ends up in a
                                 // one-sentence problem message after the type's title.
                                 const QString first = errors.section(QLatin1Char('\n'), 0, 0).trimmed();
                                 completion(first.isEmpty() ? QStringLiteral("xdg-mime failed.") : first);
                                 return;
                             }
                             // xdg-mime writes the user's list and succeeds even when a list the
                             // desktop reads first keeps another default: ask again.
                             const auto query = startQuery(program, type);
                             const std::optional<QString> now = answerOf(*query);
                             // IDs are compared, not paths, so an entry of the same ID found in
                             // another folder still counts as success.
                             if (!now || desktopId(*now) != id) {
                                 completion(FileTypes::keptElsewhere);
                                 return;
                             }
                             completion(std::nullopt);
                         });
        process->start(program, {QStringLiteral("default"), id, type});
    };
    registry.identifier = [](const QString &app) -> std::optional<QString> {
        const QString id = desktopId(app);
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    // With no entry installed, the path it would have in the user's data folder is used, so
    // isThisApp() has something to compare with.
    const QString installed = findDesktopEntry(QStringLiteral("com.lowmarsh.kolvane.desktop"));
    registry.me = installed.isEmpty()
                      ? XdgFolders::dataHome() + QStringLiteral("/applications/com.lowmarsh.kolvane.desktop")
                      : installed;
    registry.store = ToolSettings::sharedDefaults();
    registry.desktopDefault = [](const QString &type) { return MimeApps::systemDefault(type); };
    return registry;
}

FileTypes::FileTypes(Registry registry, QObject *parent)
    : QObject(parent), m_registry(std::move(registry))
{
    reload();
}

// The order here is the order of the rows. Titles are fixed text, while the names pass through
// canonical().
QList<std::pair<QString, QString>> FileTypes::typeList()
{
    static const char *const types[][2] = {
        {"application/x-kolvane-layers", "Kolvane package (.kvp)"},
        {"image/png", "PNG"},
        {"image/jpeg", "JPEG"},
        {"image/heif", "HEIC"},
        {"image/gif", "GIF"},
        {"image/tiff", "TIFF"},
        {"image/bmp", "BMP"},
        {"image/webp", "WebP"},
    };
    QList<std::pair<QString, QString>> out;
    for (const auto &type : types)
        out.append({canonical(QString::fromLatin1(type[0])), QString::fromLatin1(type[1])});
    return out;
}

// Queries the desktop for all types in one call and replaces the rows as a whole. A missing or
// short answer leaves the remaining rows without an application. rowsChanged goes out even when
// nothing differs.
void FileTypes::reload()
{
    const QList<std::pair<QString, QString>> types = typeList();
    QStringList names;
    for (const auto &type : types)
        names.append(type.first);
    const QList<std::optional<QString>> current =
        m_registry.current ? m_registry.current(names) : QList<std::optional<QString>>();
    QList<Row> rows;
    for (qsizetype i = 0; i < types.size(); ++i) {
        Row row;
        row.type = types[i].first;
        row.title = types[i].second;
        row.app = i < current.size() ? current[i] : std::nullopt;
        row.isOurs = row.app && isThisApp(*row.app);
        row.other = handBackApp(row.type);
        rows.append(row);
    }
    m_rows = rows;
    Q_EMIT rowsChanged();
}

// Paths are compared first; identifiers come second and catch a copy of our entry in another
// folder. Two missing identifiers are no match.
bool FileTypes::isThisApp(const QString &app) const
{
    if (clean(app) == clean(m_registry.me))
        return true;
    if (!m_registry.identifier)
        return false;
    const auto mine = m_registry.identifier(m_registry.me);
    const auto theirs = m_registry.identifier(app);
    return mine && theirs && *mine == *theirs;
}

// One value that isn't text makes the whole dictionary count as empty; finishStep() relies on this
// to tell when to start a new one.
QHash<QString, QString> FileTypes::previousApps() const
{
    QHash<QString, QString> out;
    if (!m_registry.store)
        return out;
    const auto stored = m_registry.store->dictionaryValue(previousAppsKey);
    if (!stored)
        return out;
    for (const QString &key : stored->keys()) {
        const auto text = stored->find(key)->toString();
        if (!text)
            return {};
        out.insert(key, *text);
    }
    return out;
}

// Chooses among the installed applications other than ours: first the remembered one, then the
// desktop's default, then the first in the list. Example: remembered a.desktop, default b.desktop,
// installed c and b gives b, as a is gone. With nothing but ours installed the result is none, and
// apply() skips the type.
std::optional<QString> FileTypes::handBackApp(const QString &type) const
{
    QStringList candidates;
    for (const QString &app : m_registry.all ? m_registry.all(type) : QStringList())
        if (!isThisApp(app))
            candidates.append(app);
    QStringList wanted;
    if (const QHash<QString, QString> previous = previousApps(); previous.contains(type))
        wanted.append(previous.value(type));
    if (m_registry.desktopDefault)
        if (const auto viewer = m_registry.desktopDefault(type))
            wanted.append(*viewer);
    // The outer loop runs over the wishes, so the remembered application wins even when it stands
    // last among the candidates.
    for (const QString &id : wanted)
        for (const QString &candidate : candidates)
            if (m_registry.identifier && m_registry.identifier(candidate) == id)
                return candidate;
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}

// Rows already in the wanted state are left out: with PNG ours and GIF not, making both ours
// queues GIF alone. The problem text of the last run is cleared here and nowhere else, so an error
// in one step stays visible while later steps succeed.
void FileTypes::apply(bool makeOurs, const QStringList &types)
{
    if (m_busy)
        return;
    setProblem(std::nullopt);
    QList<Step> work;
    for (const Row &row : m_rows) {
        if (!types.contains(row.type) || row.isOurs == makeOurs)
            continue;
        if (makeOurs)
            work.append(Step{row, m_registry.me});
        else if (row.other)
            work.append(Step{row, *row.other});
    }
    if (work.isEmpty())
        return;
    // Set before the first step, because finishStep() reads it to decide whether to remember the
    // previous application.
    m_makingOurs = makeOurs;
    m_work = work;
    setBusy(true);
    runNext();
}

void FileTypes::runNext()
{
    // The final reload comes after busy is cleared, so that what listens to rowsChanged sees both
    // the settled rows and an idle model.
    if (m_work.isEmpty()) {
        setBusy(false);
        reload();
        return;
    }
    const Step step = m_work.takeFirst();
    std::optional<QString> previous;
    // Taken before the change. The step holds its own copy of the row, which the reloads between
    // steps don't touch.
    if (step.row.app && m_registry.identifier)
        previous = m_registry.identifier(*step.row.app);
    // The answer may come after this object is gone and on another thread, so the pointer is
    // tested only once back on the main thread.
    QPointer<FileTypes> self(this);
    m_registry.set(step.target, step.row.type, [self, step, previous](std::optional<QString> error) {
        Dispatch::toMain([self, step, previous, error] {
            if (self)
                self->finishStep(step, previous, error);
        });
    });
}

// A failed step stores nothing and doesn't stop the queue. The stored application is never ours,
// since apply() queues only rows that weren't ours; a type that had none keeps any older entry.
void FileTypes::finishStep(const Step &step, std::optional<QString> previous, const std::optional<QString> &error)
{
    if (error) {
        setProblem(step.row.title + QStringLiteral(": ") + *error);
    } else if (m_makingOurs && previous && m_registry.store) {
        // A malformed dictionary is replaced by one holding only the new entry.
        PlistDictionary dictionary;
        if (!previousApps().isEmpty())
            dictionary = m_registry.store->dictionaryValue(previousAppsKey).value_or(PlistDictionary());
        dictionary.insert(step.row.type, *previous);
        (void)m_registry.store->setValue(previousAppsKey, dictionary);
    }
    reload();
    runNext();
}

void FileTypes::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged();
}

void FileTypes::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

// Reads the entry on each call. If it can't be opened or has no Name, the file name serves:
// /x/org.viewer.desktop gives org.viewer.
QString FileTypes::displayName(const QString &app)
{
    QFile file(app);
    QString name;
    if (file.open(QIODevice::ReadOnly))
        name = DesktopEntry::parse(file.readAll())
                   .localeString(QStringLiteral("Desktop Entry"), QStringLiteral("Name"))
                   .value_or(QString());
    if (name.isEmpty())
        name = QFileInfo(app).completeBaseName();
    return name.remove(QStringLiteral(".app"));
}
