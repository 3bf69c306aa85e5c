/*
 * Keeps copies of edited pictures on disk and offers those left by a process that has ended. A
 * timer calls copyEdited, which takes snapshots on the main thread and leaves encoding and writing
 * to m_queue. Each copy is a .kvp package with a .json record beside it that holds name, date and
 * process id. m_copied maps a document's recovery id to the edit serial last queued, and decides
 * what is copied again and what forget() and stop() delete. offerRecovery scans the folder, asks
 * the user, and reopens or deletes what it found.
 */
#include "documents/Recovery.h"

#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/PanelFallbacks.h"
#include "documents/Prompter.h"
#include "files/KVPFile.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "platform/AtomicWrite.h"
#include "platform/RunningProcesses.h"
#include "platform/StandardFolders.h"
#include "platform/SystemLog.h"
#include "platform/codec/PictureType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <unistd.h>

namespace {

Recovery *&installedStore()
{
    static Recovery *store = nullptr;
    return store;
}

QString recordPathFor(const QString &packageFile)
{
    // Cuts the three letters "kvp" and keeps the point: "X.kvp" becomes "X.json". The path must
    // end in ".kvp".
    return packageFile.left(packageFile.size() - 3) + QStringLiteral("json");
}

} // namespace

Recovery::Recovery(const std::optional<QString> &folderPath, QObject *parent)
    : QObject(parent), folder(folderPath.value_or(defaultFolder())),
      mouseButtonsDown([] { return QGuiApplication::mouseButtons() != Qt::NoButton; }),
      isRunningInstance([](qint64 pid) { return RunningProcesses::isInstanceOfThisProgram(pid); }),
      m_queue(QStringLiteral("Kolvane.recovery"), Dispatch::Priority::utility)
{
}

Recovery::~Recovery()
{
    // A store that was already replaced must not remove its successor.
    if (installedStore() == this)
        installedStore() = nullptr;
}

Recovery *Recovery::shared()
{
    if (Recovery *store = installedStore())
        return store;
    // Never destroyed: its queue may still be finishing when the program exits.
    static Recovery *const builtIn = new Recovery;
    return builtIn;
}

Recovery *Recovery::setShared(Recovery *store)
{
    return std::exchange(installedStore(), store);
}

QString Recovery::defaultFolder()
{
    return StandardFolders::applicationSupport() + QStringLiteral("/Recovery");
}

QString Recovery::fileName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString Recovery::packagePath(const QUuid &id) const
{
    return QDir(folder).filePath(fileName(id) + QStringLiteral(".kvp"));
}

// MARK: copying

void Recovery::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(15000);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, [self = QPointer<Recovery>(this)] {
        if (self)
            self->copyEdited();
    });
    m_timer->start();
}

void Recovery::copyEdited()
{
    // No copy is taken while a mouse button is held, as a stroke or drag may be under way; the
    // next tick, 15 seconds later, tries again.
    if (mouseButtonsDown && mouseButtonsDown())
        return;
    DocumentController *controller = DocumentController::shared();
    if (!controller)
        return;
    // Goes through a copy of the list, so a change to the controller's documents cannot upset the
    // loop.
    for (Document *document : QList(controller->documents()))
        if (auto *image = qobject_cast<ImageDocument *>(document))
            copyIfNeeded(image);
}

void Recovery::copyIfNeeded(ImageDocument *document)
{
    if (!document || !document->isDocumentEdited())
        return;
    const QUuid id = document->recoveryID;
    // An unchanged serial means this state was queued before. With serial 7 stored, further ticks
    // do nothing until an edit changes it.
    if (const auto it = m_copied.constFind(id); it != m_copied.constEnd() && *it == document->editSerial)
        return;
    // Noted before the write has run, so that a tick during a slow encoding does not queue the
    // same state twice. A failed write takes the entry out again.
    m_copied.insert(id, document->editSerial);

    // Cheap here: the snapshot shares the layers' images; the encoding runs on the queue.
    const CanvasSnapshot snapshot = document->canvas()->settledSnapshot();
    const std::optional<ImageMetadata> metadata = document->metadata()->value();
    RecoveryInfo info;
    info.name = removingPathExtension(document->displayName());
    if (info.name.isEmpty())
        info.name = QStringLiteral("Untitled");
    info.date = QDateTime::currentDateTimeUtc();
    info.pid = qint32(::getpid());

    // The task gets its own copies of all it needs and calls the static write(), so it does not
    // touch this object, which may be gone by then. The QPointer is looked at back on the main
    // thread, where m_copied is used.
    m_queue.async([folder = folder, id, snapshot, metadata, info, self = QPointer<Recovery>(this)] {
        const Result<void> written = write(folder, id, snapshot, metadata, info);
        if (written)
            return;
        SystemLog::warning(QStringLiteral("Kolvane could not write a recovery copy: ") + written.error().message);
        // The next tick copies the document again.
        Dispatch::toMain([self, id] {
            if (self)
                self->m_copied.remove(id);
        });
    });
}

Result<void> Recovery::write(const QString &folder, const QUuid &id, const CanvasSnapshot &snapshot,
                             const std::optional<ImageMetadata> &metadata, const RecoveryInfo &info)
{
    if (!StandardFolders::makeOwnerOnlyPath(folder))
        return fail(ErrorCode::fileWriteNoPermission,
                    QStringLiteral("The folder “") + folder + QStringLiteral("” could not be made."));
    Result<QByteArray> package = KVPFile::write(snapshot, metadata);
    if (!package)
        return fail(package.error());
    const QString base = QDir(folder).filePath(fileName(id));
    // The package goes first and the record last. scan() passes over a package without a readable
    // record, so a first copy cut short between the two is not offered.
    if (Result<void> done = writeFileAtomically(base + QStringLiteral(".kvp"), *package); !done)
        return done;
    return writeFileAtomically(base + QStringLiteral(".json"), info.toJSON());
}

void Recovery::forget(const QUuid &id)
{
    // An id not in m_copied has no copy queued by this store, so there is nothing to delete.
    // Removing the entry also lets a later edit be copied anew.
    if (!m_copied.remove(id))
        return;
    m_queue.async([file = packagePath(id)] { deleteCopy(file); });
}

void Recovery::deleteCopy(const QString &packageFile)
{
    QFile::remove(packageFile);
    QFile::remove(recordPathFor(packageFile));
}

void Recovery::stop()
{
    if (m_timer) {
        m_timer->stop();
        // Deleting the timer sets m_timer back to null, so start() can make a new one after a
        // stop.
        delete m_timer.data();
    }
    // The ids are taken before the map is cleared, because they name the files to delete.
    const QList<QUuid> ids = m_copied.keys();
    m_copied.clear();
    for (const QUuid &id : ids)
        m_queue.async([file = packagePath(id)] { deleteCopy(file); });
    // Its tasks never wait for the main thread, so waiting here cannot deadlock.
    m_queue.waitUntilIdle();
}

// MARK: leftovers

QList<Recovery::Found> Recovery::scan() const
{
    QList<Found> found;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (QFileInfo(name).suffix() != QLatin1String("kvp"))
            continue;
        const QString file = dir.filePath(name);
        QFile record(recordPathFor(file));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const std::optional<RecoveryInfo> info = RecoveryInfo::fromJSON(record.readAll());
        // A record with this process's own id belongs to a picture open here, not to a leftover.
        if (!info || info->pid == qint32(::getpid()))
            continue;
        // Another running copy of the program still looks after its own files. With no check set,
        // such a process counts as ended.
        if (isRunningInstance && isRunningInstance(info->pid))
            continue;
        found.append(Found{file, *info});
    }
    // Oldest first, which offerRecovery relies on: it takes the date of the latest copy from
    // last().
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &a, const Found &b) { return a.info.date < b.info.date; });
    return found;
}

void Recovery::offerRecovery()
{
    const QList<Found> found = scan();
    if (found.isEmpty())
        return;
    Alert alert;
    alert.message = found.size() == 1
                        ? QStringLiteral("Recover “") + found.first().info.name + QStringLiteral("”?")
                        : QStringLiteral("Recover %1 unsaved pictures?").arg(found.size());
    alert.informativeText =
        QStringLiteral("Kolvane didn't quit normally. The last copy is from ") +
        QLocale::system().toString(found.last().info.date.toLocalTime(), QLocale::ShortFormat) +
        QStringLiteral(". Recovered pictures open as new, unsaved ones; your original files are unchanged.");
    alert.buttons = {QStringLiteral("Recover"), QStringLiteral("Ask Next Time"), QStringLiteral("Discard")};
    alert.destructive = 2;
    const AlertAnswer answer = Prompter::shared().run(alert);
    // `button` is optional, and an empty one equals neither 0 nor 2. Dismissing the alert
    // therefore does the same as "Ask Next Time": the files stay and are found by the next scan.
    if (answer.button == 0) {
        // Alerts and windows opened in the loop can run events that destroy this store, so it is
        // checked before each copy.
        QPointer<Recovery> self(this);
        for (const Found &copy : found) {
            if (!self)
                return;
            Result<std::unique_ptr<ImageDocument>> document = recover(copy);
            if (!document) {
                presentError(document.error(), copy.info.name, ErrorContext::opening);
                // recover() returns its error before it queues any deletion, so a copy that could
                // not be read stays on disk and the others still get their turn.
                continue;
            }
            DocumentController *controller = DocumentController::shared();
            if (!controller)
                continue;
            ImageDocument *recovered = document->release();
            controller->addDocument(recovered);
            // Goes null if the document is destroyed while its windows are being made; showWindows
            // must not be called then.
            QPointer<ImageDocument> guarded(recovered);
            recovered->makeWindowControllers();
            if (guarded)
                recovered->showWindows();
        }
    } else if (answer.button == 2) {
        for (const Found &copy : found)
            m_queue.async([file = copy.file] { deleteCopy(file); });
    }
}

Result<std::unique_ptr<ImageDocument>> Recovery::recover(const Found &found)
{
    Result<std::unique_ptr<ImageDocument>> made = ImageDocument::make();
    if (!made)
        return made;
    std::unique_ptr<ImageDocument> document = std::move(*made);
    QFile file(found.file);
    if (!file.open(QIODevice::ReadOnly))
        return fail(ErrorCode::fileReadNoSuchFile,
                    QStringLiteral("The recovered copy of “") + found.info.name + QStringLiteral("” couldn’t be read."));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even when reading broke off, so the error state has to be
    // asked for before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        return fail(ErrorCode::fileReadUnknown,
                    QStringLiteral("The recovered copy of “") + found.info.name + QStringLiteral("” couldn’t be read."));
    if (Result<void> read = document->readFromData(bytes, PictureType::layerPackage()); !read)
        return fail(read.error());
    document->setFileType(PictureType::png());
    // Without a file URL the picture has no tie to the original file, as the alert promised.
    document->setFileURL({});
    // A picture recovered before and left unsaved again keeps the one mark it has.
    const QString mark = QStringLiteral(" (recovered)");
    // "Cat" becomes "Cat (recovered)", and "Cat (recovered)" stays as it is.
    document->setDisplayName(found.info.name.endsWith(mark) ? found.info.name : found.info.name + mark);
    // Has to come before copyIfNeeded, which passes over a document that is not marked as edited.
    document->updateChangeCount({ChangeKind::readOtherContents});
    copyIfNeeded(document.get());
    // Only once the new copy exists does the old one go; a failed copy keeps it.
    m_queue.async([newCopy = packagePath(document->recoveryID), oldCopy = found.file] {
        if (QFileInfo::exists(newCopy))
            deleteCopy(oldCopy);
    });
    return document;
}
