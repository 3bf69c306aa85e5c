/*
 * Keeps one document's file, name, undo history and edited state, and carries out its reads,
 * saves, revert and close. Undo notifications move a signed count around the last saved state;
 * with a flag for a saved state out of reach, it decides whether the document is edited. The save
 * commands end in one write routine, directly or through the save panel. The open undo step is
 * closed before a save, a revert or the question whether to close, so that its change is counted
 * first. Code after an alert or panel checks a guarded pointer, as the document may be gone.
 */
#include "documents/Document.h"

#include "documents/BackgroundReading.h"
#include "documents/DocumentController.h"
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "documents/SavePanel.h"
#include "documents/WindowController.h"
#include "platform/AtomicWrite.h"
#include "platform/UndoManager.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>

namespace {

QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

Document::Document(QObject *parent)
    : QObject(parent), m_undoManager(new UndoManager(this))
{
    connect(m_undoManager, &UndoManager::changeDone, this,
            [this](bool discardable) { noteUndoChange({ChangeKind::done, discardable}); });
    connect(m_undoManager, &UndoManager::changeUndone, this,
            [this](bool discardable) { noteUndoChange({ChangeKind::undone, discardable}); });
    connect(m_undoManager, &UndoManager::changeRedone, this,
            [this](bool discardable) { noteUndoChange({ChangeKind::redone, discardable}); });
}

Document::~Document()
{
    // A document deleted directly, without close(), still leaves its controller's list. After
    // close() the controller has already cleared the pointer, and nothing is called back.
    if (m_controller)
        m_controller->removeDocument(this);
}

// MARK: identity

void Document::setFileURL(const QUrl &url)
{
    const QString before = displayName();
    if (url != m_fileURL)
        m_displayName.reset();
    m_fileURL = url;
    nameMayHaveChanged(before);
}

QString Document::displayName() const
{
    if (m_displayName)
        return *m_displayName;
    if (!m_fileURL.isEmpty()) {
        // A path ending in a slash has no last component, so such a URL falls through to the
        // untitled name: “/a/b.png” gives “b.png”, “/a/” gives “Untitled” when no other name was
        // given.
        const QString name = QFileInfo(m_fileURL.path()).fileName();
        if (!name.isEmpty())
            return name;
    }
    return m_untitledName.value_or(QStringLiteral("Untitled"));
}

void Document::setDisplayName(const std::optional<QString> &name)
{
    const QString before = displayName();
    m_displayName = name;
    nameMayHaveChanged(before);
}

void Document::setUntitledName(const std::optional<QString> &name)
{
    const QString before = displayName();
    m_untitledName = name;
    nameMayHaveChanged(before);
}

void Document::nameMayHaveChanged(const QString &before)
{
    if (displayName() == before)
        return;
    for (WindowController *controller : m_windowControllers)
        controller->synchronizeWindowTitleWithDocumentName();
    Q_EMIT displayNameChanged();
}

// MARK: windows

void Document::addWindowController(WindowController *controller)
{
    if (!controller || m_windowControllers.contains(controller))
        return;
    controller->setParent(this);
    controller->setDocument(this);
    m_windowControllers.append(controller);
    // A window added to an already edited document must be marked now, since
    // editedStateMayHaveChanged speaks up only when the answer flips.
    controller->setDocumentEdited(isDocumentEdited());
    controller->synchronizeWindowTitleWithDocumentName();
}

void Document::removeWindowController(WindowController *controller)
{
    m_windowControllers.removeAll(controller);
}

void Document::makeWindowControllers()
{
}

void Document::showWindows()
{
    for (WindowController *controller : QList(m_windowControllers))
        controller->showWindow();
}

QWidget *Document::windowForSheet() const
{
    return m_windowControllers.isEmpty() ? nullptr : m_windowControllers.first()->window();
}

// MARK: reading

Result<void> Document::readFromURL(const QUrl &url, const QString &type)
{
    Result<QByteArray> bytes = readFileBytes(url);
    if (!bytes)
        return fail(bytes.error());
    return readFromData(*bytes, type);
}

Document::BackgroundRead Document::backgroundReadFromURL(const QUrl &, const QString &) const
{
    // An empty function tests false, and callers take that as the sign to use readFromURL instead.
    return {};
}

Document::BackgroundRead Document::backgroundReadWithFirstLook(const QUrl &url, const QString &type, FirstLook) const
{
    return backgroundReadFromURL(url, type);
}

Result<QByteArray> Document::readFileBytes(const QUrl &url)
{
    if (!url.isLocalFile())
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("Only files on this computer can be opened."));
    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            return fail(ErrorCode::fileReadNoSuchFile,
                        QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be opened because there is no such file."));
        if (file.error() == QFileDevice::PermissionsError)
            return fail(ErrorCode::fileReadNoPermission,
                        QStringLiteral("The file “") + name +
                            QStringLiteral("” couldn’t be opened because you don’t have permission to view it."));
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be opened."));
    }
    const QByteArray bytes = file.readAll();
    // readAll gives back what it got before a failure, with no sign of it in the bytes, so the
    // file's error state is checked before a partial read can pass as the whole.
    if (file.error() != QFileDevice::NoError)
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be opened."));
    return bytes;
}

Result<void> Document::readFromData(const QByteArray &, const QString &)
{
    return fail(ErrorCode::fileReadCorrupt);
}

// MARK: edited state

void Document::noteUndoChange(ChangeType change)
{
    // Unlike the test in updateChangeCount, this one ignores discardable: after a save and one
    // undo the count is -1, and a mere selection step then sets the flag while the count stays at
    // -1.
    if (change.kind == ChangeKind::done && m_changeCount < 0)
        m_savedStateLost = true;
    updateChangeCount(change);
    editedStateMayHaveChanged();
}

void Document::updateChangeCount(ChangeType change)
{
    // The count is the signed distance from the saved state. Save, undo twice and it is -2; redo
    // twice and it is 0 again, so the document is unedited. Save, undo, then make a new change and
    // it also goes from -1 to 0, but on another branch of the history, and the flag set at -1
    // keeps the document edited.
    switch (change.kind) {
    case ChangeKind::done:
        if (!change.discardable) {
            if (m_changeCount < 0)
                m_savedStateLost = true;
            ++m_changeCount;
        }
        break;
    case ChangeKind::undone:
        if (!change.discardable)
            --m_changeCount;
        break;
    case ChangeKind::redone:
        if (!change.discardable)
            ++m_changeCount;
        break;
    case ChangeKind::cleared:
        m_changeCount = 0;
        m_savedStateLost = false;
        break;
    case ChangeKind::readOtherContents:
        // No undo step leads back from contents read elsewhere, so the flag is raised and the
        // count is left as it is.
        m_savedStateLost = true;
        break;
    }
    editedStateMayHaveChanged();
}

bool Document::isDocumentEdited() const
{
    return m_savedStateLost || m_changeCount != 0;
}

void Document::editedStateMayHaveChanged()
{
    const bool edited = isDocumentEdited();
    if (edited == m_lastEdited)
        return;
    m_lastEdited = edited;
    for (WindowController *controller : m_windowControllers)
        controller->setDocumentEdited(edited);
    Q_EMIT editedChanged();
}

void Document::closeOpenUndoStep()
{
    // A lone registration reports itself when its step closes: count it now, so that a save
    // or a review does not see it arrive later.
    m_undoManager->closeOpenStep();
}

// MARK: saving

Result<QByteArray> Document::dataOfType(const QString &)
{
    return fail(ErrorCode::fileWriteUnknown);
}

void Document::saveDocument(Completion completion)
{
    closeOpenUndoStep();
    if (m_fileURL.isEmpty() || m_fileType.isEmpty()) {
        runModalSavePanelForSaveOperation(SaveOperation::save, std::move(completion));
        return;
    }
    // The completion holds a guarded pointer, as an override of saveToURL may finish after the
    // document is gone; the caller then still gets its answer, without an alert.
    QPointer<Document> self(this);
    saveToURL(m_fileURL, m_fileType, SaveOperation::save, [self, completion](const std::optional<Error> &error) {
        if (error && self)
            self->presentError(*error);
        if (completion)
            completion(!error);
    });
}

void Document::saveDocumentAs(Completion completion)
{
    runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(completion));
}

void Document::saveDocumentTo(Completion completion)
{
    runModalSavePanelForSaveOperation(SaveOperation::saveTo, std::move(completion));
}

QString Document::proposedPanelFolder() const
{
    if (m_fileURL.isLocalFile())
        return QFileInfo(m_fileURL.toLocalFile()).absolutePath();
    // The remembered folder may have been removed or unmounted since, so it is looked up on disk
    // before use; the last resort is the user's Pictures folder.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void Document::runModalSavePanelForSaveOperation(SaveOperation operation, Completion completion)
{
    auto done = [completion](bool saved) {
        if (completion)
            completion(saved);
    };
    closeOpenUndoStep();
    std::unique_ptr<SavePanel> panel = makeSavePanel();
    if (!panel) {
        done(false);
        return;
    }
    const QStringList writable = writableTypesForSaveOperation(operation);
    // Keeps the document's own type when it can be written, else takes the first writable one;
    // with no writable types at all the own type stays. A document of type A with writable types B
    // and C starts at B.
    m_panelFileType = writable.contains(m_fileType) ? m_fileType : writable.value(0, m_fileType);
    panel->setDirectory(proposedPanelFolder());
    panel->setNameFieldStringValue(removingPathExtension(displayName()) + QLatin1Char('.') +
                                   fileNameExtensionForType(fileTypeFromLastRunSavePanel(), operation));
    panel->setAllowedContentTypes({fileTypeFromLastRunSavePanel()});
    if (shouldRunSavePanelWithAccessoryView() && !writable.isEmpty()) {
        auto *view = new QWidget;
        auto *layout = new QHBoxLayout(view);
        auto *menu = new QComboBox(view);
        for (const QString &type : writable)
            menu->addItem(typeTitle(type), type);
        menu->setCurrentIndex(std::max(0, int(writable.indexOf(m_panelFileType))));
        layout->addStretch();
        layout->addWidget(new QLabel(QStringLiteral("File type:"), view));
        layout->addWidget(menu);
        layout->addStretch();
        SavePanel *raw = panel.get();
        // Connected after the menu was filled and set: adding the first item already changes the
        // current index, and a listener at that point would overwrite m_panelFileType with the
        // first type.
        connect(menu, &QComboBox::currentIndexChanged, this, [this, menu, raw](int) {
            m_panelFileType = menu->currentData().toString();
            raw->setAllowedContentTypes({m_panelFileType});
        });
        panel->setAccessoryView(view);
    }
    if (!prepareSavePanel(panel.get())) {
        done(false);
        return;
    }
    panel->setWindow(windowForSheet());
    QPointer<Document> self(this);
    const bool chosen = panel->run();
    // The document can be deleted while the panel runs. The check of self comes before any member
    // is touched, and done uses nothing of the document.
    if (!self || !chosen) {
        done(false);
        return;
    }
    const QUrl url = panel->url();
    if (url.isLocalFile())
        setLastPanelFolder(QFileInfo(url.toLocalFile()).absolutePath());
    saveToURL(url, fileTypeFromLastRunSavePanel(), operation, [self, done](const std::optional<Error> &error) {
        if (error && self)
            self->presentError(*error);
        done(!error);
    });
}

bool Document::prepareSavePanel(SavePanel *)
{
    return true;
}

bool Document::shouldRunSavePanelWithAccessoryView() const
{
    return true;
}

void Document::saveToURL(const QUrl &url, const QString &type, SaveOperation operation, SaveCompletion completion)
{
    closeOpenUndoStep();
    writeFile(url, type, operation, completion);
}

void Document::writeFile(const QUrl &url, const QString &type, SaveOperation operation,
                         const SaveCompletion &completion)
{
    auto done = [&completion](const std::optional<Error> &error) {
        if (completion)
            completion(error);
    };
    if (!url.isLocalFile()) {
        done(Error::make(ErrorCode::fileWriteUnknown, QStringLiteral("Only files on this computer can be saved to.")));
        return;
    }
    // The bytes are made before the path is touched, so a document that cannot be encoded leaves
    // the file on disk as it was.
    Result<QByteArray> data = dataOfType(type);
    if (!data) {
        done(data.error());
        return;
    }
    const QString path = url.toLocalFile();
    if (Result<void> written = writeFileAtomically(path, *data); !written) {
        done(written.error());
        return;
    }
    // Save To writes a copy elsewhere: the document keeps its file, type, date and edited state.
    // For the other operations the count is cleared here, after the write succeeded, so a failed
    // save leaves the document edited.
    if (operation != SaveOperation::saveTo) {
        setFileURL(url);
        setFileType(type);
        const QDateTime modified = QFileInfo(path).lastModified();
        setFileModificationDate(modified.isValid() ? std::optional(modified) : std::nullopt);
        updateChangeCount({ChangeKind::cleared});
        if (m_controller)
            m_controller->noteNewRecentDocumentURL(url);
        didWriteFile(*data, type);
    }
    done(std::nullopt);
}

void Document::didWriteFile(const QByteArray &, const QString &)
{
}

QString Document::fileTypeFromLastRunSavePanel() const
{
    return m_panelFileType.isEmpty() ? m_fileType : m_panelFileType;
}

QStringList Document::writableTypesForSaveOperation(SaveOperation) const
{
    return writableTypes();
}

QString Document::fileNameExtensionForType(const QString &type, SaveOperation) const
{
    return fileExtensionForType(type);
}

QString Document::lastPanelFolder()
{
    return lastFolder();
}

void Document::setLastPanelFolder(const QString &folder)
{
    lastFolder() = folder;
}

// MARK: revert and close

void Document::revertDocumentToSaved(Completion completion)
{
    auto done = [&completion](bool reverted) {
        if (completion)
            completion(reverted);
    };
    closeOpenUndoStep();
    if (m_fileURL.isEmpty()) {
        done(false);
        return;
    }
    Alert alert;
    alert.message = QStringLiteral("Do you want to revert to the saved version of “") + displayName() + QStringLiteral("”?");
    alert.informativeText = QStringLiteral("Your current changes will be lost.");
    alert.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
    alert.window = windowForSheet();
    QPointer<Document> self(this);
    const AlertAnswer answer = Prompter::shared().run(alert);
    // Button 0 is Revert, by the order of alert.buttons; any other answer leaves the document
    // alone. self is tested first, as the document may be gone once the alert returns.
    if (!self || answer.button != 0) {
        done(false);
        return;
    }
    if (m_controller && m_controller->readsInBackground()) {
        if (BackgroundRead read = backgroundReadFromURL(m_fileURL, m_fileType)) {
            const QString name = m_fileURL.isLocalFile() ? QFileInfo(m_fileURL.toLocalFile()).fileName() : displayName();
            // The controller owns the read, so that a document closed meanwhile still completes.
            readInBackground<Installer>(m_controller, OpenProgress::message(name), std::move(read), [self, completion](std::optional<Installer> installer) {
                if (!self || !installer) {  // closed, or called off: nothing changes
                    if (completion)
                        completion(false);
                    return;
                }
                self->finishRevert((*installer)(*self), completion);
            });
            return;
        }
    }
    finishRevert(readFromURL(m_fileURL, m_fileType), completion);
}

void Document::finishRevert(const Result<void> &read, const Completion &completion)
{
    auto done = [&completion](bool reverted) {
        if (completion)
            completion(reverted);
    };
    // After a failed read the undo history is not emptied and the count is not cleared, so the
    // user can go on working or try again.
    if (!read) {
        presentError(read.error(), ErrorContext::opening);
        done(false);
        return;
    }
    m_undoManager->removeAllActions();
    if (m_fileURL.isLocalFile()) {
        const QDateTime modified = QFileInfo(m_fileURL.toLocalFile()).lastModified();
        setFileModificationDate(modified.isValid() ? std::optional(modified) : std::nullopt);
    }
    // Comes last, so that steps counted while the file was read in, or while the history was
    // emptied, leave no trace in the edited state.
    updateChangeCount({ChangeKind::cleared});
    done(true);
}

void Document::canCloseDocument(Completion completion)
{
    auto done = [&completion](bool mayClose) {
        if (completion)
            completion(mayClose);
    };
    closeOpenUndoStep();
    if (!isDocumentEdited()) {
        done(true);
        return;
    }
    Alert alert;
    alert.message = QStringLiteral("Do you want to save the changes made to “") + displayName() + QStringLiteral("”?");
    alert.informativeText = QStringLiteral("Your changes will be lost if you don’t save them.");
    alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel")};
    alert.keys = {QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence()};
    alert.window = windowForSheet();
    QPointer<Document> self(this);
    const AlertAnswer answer = Prompter::shared().run(alert);
    if (!self) {
        done(false);
        return;
    }
    // Save passes the completion on, so the document may close only if the save succeeds; a
    // cancelled panel or failed write answers false. completion is moved from on this path, and
    // done, which refers to it, must not run afterwards. Button 1 answers true without saving,
    // button 2 false.
    if (answer.button == 0)
        saveDocument(std::move(completion));
    else
        done(answer.button == 1);
}

void Document::close()
{
    if (m_closed)
        return;
    // Set before the windows close, as a closing window may call close() again; the second call
    // returns at once.
    m_closed = true;
    for (WindowController *controller : QList(m_windowControllers))
        controller->close();
    if (m_controller)
        m_controller->removeDocument(this);
    // Deletion waits for the event loop, because the caller may be one of the document's own
    // methods or a window still closing.
    deleteLater();
}

std::optional<bool> Document::validateUserInterfaceItem(const QAction *action) const
{
    if (!action)
        return std::nullopt;
    const QString name = action->objectName();
    if (name == QLatin1String("saveDocument") || name == QLatin1String("saveDocumentAs") ||
        name == QLatin1String("saveDocumentTo") || name == QLatin1String("duplicateDocument"))
        return true;
    // None means the action is not the document's to judge, unlike false, which disables it.
    // Revert needs a file to read and changes to drop.
    if (name == QLatin1String("revertDocumentToSaved"))
        return !m_fileURL.isEmpty() && isDocumentEdited();
    return std::nullopt;
}

void Document::presentError(const Error &error, ErrorContext context)
{
    ::presentError(error, displayName(), context, windowForSheet());
}
