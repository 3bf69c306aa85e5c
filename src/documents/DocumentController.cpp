/*
 * Holds the open documents, opens files into them, keeps the recent list and asks about unsaved
 * changes. An open joins one under way for the same file, or brings up the document that has it,
 * or makes a new one. With background reading a new open becomes an entry in m_pending: a worker
 * reads, and the main thread installs the results in the order of the requests. A first look may
 * show the document before its read ends. Window calls and completions can change this state, so
 * entries are found again by id and pointers are guarded.
 */
#include "documents/DocumentController.h"

#include "documents/OpenPanel.h"
#include "documents/OpenProgress.h"
#include "documents/PanelRegistry.h"
#include "documents/WindowController.h"
#include "files/AudiovisualTypes.h"
#include "files/PictureFile.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"
#include "platform/codec/DecodeCancel.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <new>

namespace {

const QString recentKey = QStringLiteral("RecentDocuments");

QList<DocumentController *> &liveControllers()
{
    static QList<DocumentController *> list;
    return list;
}

// The same file by whatever path: symbolic links resolved, a missing file by its clean path.
QString fileKey(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.toString();
    const QFileInfo info(url.toLocalFile());
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

// An open whose file is being read on a worker.
struct DocumentController::PendingOpen {
    // Callbacks carry this id instead of a pointer, because the entry may be gone by the time they
    // arrive; a lookup that finds nothing means the open was cancelled or finished.
    quint64 id = 0;
    QUrl url;
    QString key;
    // True once any request for the file asked for windows; a later one that did not cannot take
    // it back.
    bool display = false;
    // Made and named on this thread; the worker never sees it.
    std::unique_ptr<Document> document;
    // Shared with the worker, which keeps it alive after the entry is dropped.
    std::shared_ptr<DecodeCancel> cancel;
    std::unique_ptr<OpenProgress> progress;
    // The request's own completion first, then those of requests for the same file meanwhile.
    QList<OpenCompletion> completions;
    // What the worker read, once it is back; it waits for the opens asked for before it.
    std::optional<Document::Installer> read;
    // The read's first look, while it waits for the opens asked for before it to show theirs.
    std::optional<Document::Installer> firstLook;
    // The document once its first look shows: added then, with its windows; the read's end
    // fills it in or closes it.
    QPointer<Document> shown;
};

DocumentController::DocumentController(DefaultsStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : DefaultsStore::forDomain(ToolSettings::applicationDomain()))
{
    liveControllers().append(this);
}

DocumentController::~DocumentController()
{
    liveControllers().removeAll(this);
    // Reads still under way are called off; their documents were never added.
    for (const auto &pending : m_pending)
        pending->cancel->cancel();
    m_pending.clear();
    for (Document *document : QList(m_documents)) {
        // Cuts the link first: the document's destructor would otherwise call removeDocument,
        // which changes m_documents and emits a signal in the middle of this destructor. The loop
        // walks a copy.
        document->setDocumentController(nullptr);
        delete document;
    }
}

DocumentController *DocumentController::shared()
{
    return liveControllers().isEmpty() ? nullptr : liveControllers().first();
}

void DocumentController::setDocumentMaker(DocumentMaker maker, const QString &defaultType)
{
    m_maker = std::move(maker);
    m_defaultType = defaultType;
}

// MARK: documents

void DocumentController::addDocument(Document *document)
{
    if (!document || m_documents.contains(document))
        return;
    document->setParent(this);
    document->setDocumentController(this);
    if (document->fileURL().isEmpty() && !document->hasExplicitDisplayName() && !document->untitledName())
        document->setUntitledName(freeUntitledName());
    m_documents.append(document);
    Q_EMIT documentsChanged();
}

void DocumentController::removeDocument(Document *document)
{
    if (!m_documents.removeAll(document))
        return;
    // A document closed while its file is still being read calls the read off.
    for (const auto &pending : m_pending) {
        if (pending->shown == document) {
            pending->cancel->cancel();
            // Posted rather than called, as cancelOpen erases from m_pending, which this loop is
            // walking, and runs completions while the document is only half removed.
            Dispatch::toMain([self = QPointer<DocumentController>(this), id = pending->id] {
                if (self)
                    self->cancelOpen(id);
            });
        }
    }
    document->setDocumentController(nullptr);
    if (document->parent() == this)
        document->setParent(nullptr);
    Q_EMIT documentsChanged();
}

QString DocumentController::freeUntitledName() const
{
    QSet<QString> taken;
    // Only names still shown count: a saved or renamed document gives its number back.
    for (const Document *document : m_documents)
        if (document->untitledName() && document->fileURL().isEmpty() && !document->hasExplicitDisplayName())
            taken.insert(*document->untitledName());
    if (!taken.contains(QStringLiteral("Untitled")))
        return QStringLiteral("Untitled");
    // Gives the lowest free number: with “Untitled” and “Untitled 3” shown, n = 2 is free and
    // gives “Untitled 2”. The loop ends because the taken names are finite.
    for (int n = 2;; ++n)
        if (const QString name = QStringLiteral("Untitled %1").arg(n); !taken.contains(name))
            return name;
}

Document *DocumentController::documentForURL(const QUrl &url) const
{
    if (url.isEmpty())
        return nullptr;
    // Compares keys, not URLs, so a file opened through a symbolic link is found under its real
    // path too.
    const QString key = fileKey(url);
    for (Document *document : m_documents)
        if (!document->fileURL().isEmpty() && fileKey(document->fileURL()) == key)
            return document;
    return nullptr;
}

// MARK: opening

Result<std::unique_ptr<Document>> DocumentController::makeDocument()
{
    if (!m_maker)
        return fail(ErrorCode::unsupported, QStringLiteral("No kind of document is set up to open."));
    Result<std::unique_ptr<Document>> made = m_maker();
    if (made && !*made)
        return fail(ErrorCode::unsupported, QStringLiteral("The document could not be made."));
    return made;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion)
{
    auto done = [&completion](Document *document, bool alreadyOpen, const std::optional<Error> &error) {
        if (completion)
            completion(document, alreadyOpen, error);
    };
    // Must come before documentForURL: a document shown from its first look is in m_documents
    // already, and that lookup would report it as open while its read is still under way. joinOpen
    // leaves the completion untouched when it finds nothing.
    if (joinOpen(url, display, completion))
        return;
    if (Document *open = documentForURL(url)) {
        if (display)
            open->showWindows();
        done(open, true, std::nullopt);
        return;
    }
    Result<std::unique_ptr<Document>> made = makeDocument();
    if (!made) {
        done(nullptr, false, made.error());
        return;
    }
    std::unique_ptr<Document> document = std::move(*made);
    const QString type = PictureFile::typeForFileName(url.fileName());
    document->setFileURL(url);
    document->setFileType(type);
    if (url.isLocalFile()) {
        // Taken before the read, so that a change to the file during the read leaves it with a
        // newer date than the one held here.
        const QDateTime modified = QFileInfo(url.toLocalFile()).lastModified();
        document->setFileModificationDate(modified.isValid() ? std::optional(modified) : std::nullopt);
    }
    if (m_readsInBackground) {
        const quint64 id = m_nextOpen++;
        // An open that shows no window has nothing to show a first look in.
        Document::FirstLook firstLook;
        if (display) {
            // Called on the worker, so it merely posts to the main thread; self is tested there,
            // where the controller lives.
            firstLook = [self = QPointer<DocumentController>(this), id](Document::Installer look) {
                Dispatch::toMain([self, id, look = std::move(look)] {
                    if (self)
                        self->takeFirstLook(id, look);
                });
            };
        }
        if (Document::BackgroundRead read = document->backgroundReadWithFirstLook(url, type, std::move(firstLook))) {
            openInBackground(id, url, display, std::move(document), std::move(read), std::move(completion));
            return;
        }
    }
    if (Result<void> read = document->readFromURL(url, type); !read) {
        done(nullptr, false, read.error());
        return;
    }
    Document *added = addOpened(display, std::move(document));
    noteNewRecentDocumentURL(url);
    done(added, false, std::nullopt);
}

Document *DocumentController::addOpened(bool display, std::unique_ptr<Document> document)
{
    Document *added = document.release();
    addDocument(added);
    // Making windows may delete the document, so what happened is read from the guard; null goes
    // back to the caller then, and from there to the completion with no error.
    QPointer<Document> guarded(added);
    added->makeWindowControllers();
    if (guarded && display)
        added->showWindows();
    return guarded;
}

// MARK: opening in the background


bool DocumentController::isOpening(const QUrl &url) const
{
    const QString key = fileKey(url);
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const auto &pending) { return pending->key == key; });
}

OpenProgress *DocumentController::openProgress(const QUrl &url) const
{
    const QString key = fileKey(url);
    for (const auto &pending : m_pending)
        if (pending->key == key && pending->progress && pending->progress->sheet())
            return pending->progress.get();
    return nullptr;
}

bool DocumentController::joinOpen(const QUrl &url, bool display, const OpenCompletion &completion)
{
    const QString key = fileKey(url);
    for (const auto &pending : m_pending) {
        if (pending->key != key)
            continue;
        pending->display = pending->display || display;
        pending->completions.append(completion);
        if (display && pending->shown)
            pending->shown->showWindows();
        return true;
    }
    return false;
}

void DocumentController::openInBackground(quint64 id, const QUrl &url, bool display, std::unique_ptr<Document> document,
                                          Document::BackgroundRead read, OpenCompletion completion)
{
    const QString key = fileKey(url);
    auto pending = std::make_unique<PendingOpen>();
    pending->id = id;
    pending->url = url;
    pending->key = key;
    pending->display = display;
    pending->document = std::move(document);
    pending->cancel = std::make_shared<DecodeCancel>();
    pending->completions.append(std::move(completion));
    const QPointer<DocumentController> self(this);
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
    pending->progress = std::make_unique<OpenProgress>(OpenProgress::message(name), [self, id] {
        if (self)
            self->cancelOpen(id);
    });
    const std::shared_ptr<DecodeCancel> cancel = pending->cancel;
    m_pending.push_back(std::move(pending));
    Dispatch::async(Dispatch::Priority::userInitiated, [self, id, cancel, read = std::move(read)] {
        Document::Installer installer;
        {
            const DecodeCancelScope scope(cancel);
            try {
                installer = read();
            } catch (const std::bad_alloc &) {
                installer = {};
            }
        }
        // finishOpen and installReadOpens pass the installer on and call it without a test, so an
        // empty one, from the read itself or from running out of memory, is replaced by one that
        // fails; the completions then get fileReadUnknown.
        if (!installer)
            installer = [](Document &) -> Result<void> { return fail(ErrorCode::fileReadUnknown); };
        Dispatch::toMain([self, id, installer = std::move(installer)] {
            if (self)
                self->finishOpen(id, installer);
        });
    });
}

void DocumentController::finishOpen(quint64 id, const Document::Installer &installer)
{
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [id](const auto &p) { return p->id == id; });
    if (found == m_pending.end())
        return;  // called off: its completions ran then
    (*found)->read = installer;
    installReadOpens();
}

void DocumentController::takeFirstLook(quint64 id, const Document::Installer &look)
{
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [id](const auto &p) { return p->id == id; });
    // Called off, or read in full already: the first look has nothing left to show.
    if (found == m_pending.end() || (*found)->read || (*found)->firstLook || (*found)->shown)
        return;
    (*found)->firstLook = look;
    installReadOpens();
}

void DocumentController::showFirstLook(PendingOpen &pending)
{
    // Taken out of the entry first, so that a look that fails is not tried again the next time
    // installReadOpens runs.
    const Document::Installer look = *std::exchange(pending.firstLook, std::nullopt);
    // A first look that cannot be put in is left out: the read's end shows the document.
    if (!look || !look(*pending.document))
        return;
    // Kept apart because addOpened can lead to cancelOpen, which destroys the entry; pending must
    // not be used after that call, and the entry is looked up again.
    const quint64 id = pending.id;
    // Moving the document out leaves pending.document null, and that is how installReadOpens later
    // knows the first look was shown.
    QPointer<Document> shown = addOpened(pending.display, std::move(pending.document));
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [id](const auto &p) { return p->id == id; });
    if (found != m_pending.end())
        (*found)->shown = shown;
    else if (shown)
        shown->close();  // called off while its windows were being made
}

void DocumentController::installReadOpens()
{
    // Files come in the order they were asked for, whichever was read first; so do first looks.
    const QPointer<DocumentController> self(this);
    // Suppose A, B and C were asked for and B is read first: A is at the front unread, so nothing
    // is installed. When A comes in, A and then B are installed, and the loop stops at C.
    // Completions can delete the controller, hence the test of self on each round.
    while (self && !m_pending.empty()) {
        // Only the front entry may show its first look; those behind it keep theirs until they get
        // there. An entry already read in full when it reaches the front skips its first look.
        if (!m_pending.front()->read) {
            if (m_pending.front()->firstLook && m_pending.front()->document)
                showFirstLook(*m_pending.front());
            return;
        }
        // Leaves the list before any outside code runs, so that a nested call starts with the next
        // entry and cannot install this one twice.
        std::unique_ptr<PendingOpen> pending = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        pending->progress.reset();
        const bool wasShown = !pending->document;
        Document *target = wasShown ? pending->shown.data() : pending->document.get();
        // A document closed between its first look and the end of the read counts as cancelled,
        // and the queue goes on with the next entry.
        if (!target || target->isClosed()) {
            for (const OpenCompletion &completion : pending->completions)
                if (completion)
                    completion(nullptr, false, Error::make(ErrorCode::userCancelled));
            continue;
        }
        if (Result<void> read = (*pending->read)(*target); !read) {
            // A document shown from its first look goes with its windows.
            if (wasShown && pending->shown)
                pending->shown->close();
            for (const OpenCompletion &completion : pending->completions)
                if (completion)
                    completion(nullptr, false, read.error());
            continue;
        }
        // A document shown by its first look was added then, and the installer has just completed
        // it in place. Any other is added here, after its read succeeded, so a file that fails
        // shows no window.
        QPointer<Document> added = wasShown ? pending->shown : QPointer<Document>(addOpened(pending->display, std::move(pending->document)));
        noteNewRecentDocumentURL(pending->url);
        bool first = true;
        for (const OpenCompletion &completion : pending->completions) {
            // With three requests for one file the completions get alreadyOpen as false, true,
            // true: the first opened it, the others joined.
            if (completion)
                completion(added, !first, std::nullopt);
            first = false;
        }
    }
}

void DocumentController::cancelOpen(quint64 id)
{
    // Cancel in the progress and the closing of a shown document can both arrive; the second finds
    // no entry and does nothing, so completions run once.
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [id](const auto &p) { return p->id == id; });
    if (found == m_pending.end())
        return;
    // Out of the list before the document closes: close() leads to removeDocument, which would
    // otherwise find the entry and post another cancel.
    std::unique_ptr<PendingOpen> pending = std::move(*found);
    m_pending.erase(found);
    // Ends the decoder helper at work on it now; the worker's late answer finds nothing.
    pending->cancel->cancel();
    pending->progress.reset();
    const QPointer<DocumentController> self(this);
    // A document shown from its first look goes with its windows.
    if (pending->shown && !pending->shown->isClosed())
        pending->shown->close();
    for (const OpenCompletion &completion : pending->completions)
        if (completion)
            completion(nullptr, false, Error::make(ErrorCode::userCancelled));
    // Opens asked for after it and read already waited for it.
    if (self)
        installReadOpens();
}

Result<std::unique_ptr<Document>> DocumentController::makeUntitledDocumentOfType(const QString &type)
{
    Result<std::unique_ptr<Document>> made = makeDocument();
    if (made)
        (*made)->setFileType(type);
    return made;
}

Result<Document *> DocumentController::openUntitledDocumentAndDisplay(bool display)
{
    Result<std::unique_ptr<Document>> made = makeUntitledDocumentOfType(m_defaultType);
    if (!made)
        return fail(made.error());
    Document *document = made->release();
    addDocument(document);
    QPointer<Document> guarded(document);
    document->makeWindowControllers();
    if (guarded && display)
        document->showWindows();
    // Null without an error when the document was deleted while its windows were made.
    return guarded.data();
}

QStringList DocumentController::readableTypes()
{
    QStringList types;
    for (const ContentType &type : ContentType::all()) {
        if (type.extensions.isEmpty())
            continue;
        if (type.conformsTo(QStringLiteral("public.image")) || type.identifier == PictureType::layerPackage() ||
            isPlayableVideoType(type))
            types << type.identifier;
    }
    return types;
}

void DocumentController::openDocument()
{
    std::unique_ptr<OpenPanel> panel = makeOpenPanel();
    if (!panel)
        return;
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(true);
    panel->setAllowedContentTypes(readableTypes());
    if (!panel->run())
        return;
    QPointer<DocumentController> self(this);
    for (const QUrl &url : panel->urls()) {
        if (!self)
            return;
        // Holds just the URL, since with background reading it can run long after this function
        // has returned. A file that fails shows its own error and does not stop the rest.
        openDocumentWithContentsOfURL(url, true, [url](Document *, bool, const std::optional<Error> &error) {
            if (error)
                presentError(*error, QFileInfo(url.path()).fileName(), ErrorContext::opening);
        });
    }
}

// MARK: recent documents

QList<QUrl> DocumentController::recentDocumentURLs() const
{
    QList<QUrl> urls;
    if (const std::optional<PlistValue::Array> stored = m_store->arrayValue(recentKey))
        for (const PlistValue &value : *stored)
            if (const std::optional<QString> text = value.toString())
                urls << QUrl(*text);
    return urls;
}

void DocumentController::noteNewRecentDocumentURL(const QUrl &url)
{
    if (url.isEmpty())
        return;
    QList<QUrl> urls = recentDocumentURLs();
    // Taken out and put in front, so a URL appears once, newest first: with a, b, c stored, noting
    // c gives c, a, b. Then the oldest are dropped beyond the maximum.
    urls.removeAll(url);
    urls.prepend(url);
    while (urls.size() > maximumRecentDocuments)
        urls.removeLast();
    PlistValue::Array stored;
    for (const QUrl &recent : urls)
        stored.push_back(PlistValue(recent.toString()));
    (void)m_store->setValue(recentKey, PlistValue(stored));
    Q_EMIT recentDocumentsChanged();
}

void DocumentController::clearRecentDocuments()
{
    (void)m_store->remove(recentKey);
    Q_EMIT recentDocumentsChanged();
}

// MARK: quitting

void DocumentController::reviewUnsavedDocuments(Document::Completion completion)
{
    // The list is fixed now, with guarded pointers: documents opened during the review are not
    // asked about, and deleted ones drop out as null.
    QList<QPointer<Document>> remaining;
    for (Document *document : m_documents)
        remaining << document;
    reviewNext(std::move(remaining), std::move(completion));
}

void DocumentController::reviewNext(QList<QPointer<Document>> remaining, Document::Completion completion)
{
    while (!remaining.isEmpty()) {
        QPointer<Document> document = remaining.takeFirst();
        if (!document)
            continue;
        // A step still open would be counted only later, and the document could be passed over as
        // unedited.
        document->undoManager()->closeOpenStep();
        if (!document->isDocumentEdited())
            continue;
        QPointer<DocumentController> self(this);
        // The answer carries the rest of the list on: each agreed document leads to another
        // reviewNext, and the first refusal ends the review with false. Nothing is closed here, so
        // a document the user chose not to save stays open and edited.
        document->canCloseDocument([self, remaining, completion](bool mayClose) {
            if (!mayClose || !self) {
                if (completion)
                    completion(false);
                return;
            }
            self->reviewNext(remaining, completion);
        });
        return;
    }
    if (completion)
        completion(true);
}
