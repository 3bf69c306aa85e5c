#pragma once

#include "documents/ChangeType.h"
#include "documents/Prompter.h"
#include "documents/SaveOperation.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QWidget;
class SavePanel;
class DocumentController;
class UndoManager;
class WindowController;

// One open document: its file, type and name, its undo history and edited state, its windows,
// and the read, save, revert and close machinery that subclasses shape by overriding the
// virtual entry points. Main thread only.
//
// Every completion runs exactly once, also on cancel and error.
class Document : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(bool)>;
    using SaveCompletion = std::function<void(const std::optional<Error> &)>;

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    // ---- Identity --------------------------------------------------------------------
    QUrl fileURL() const { return m_fileURL; }
    // A different file drops an explicit display name.
    void setFileURL(const QUrl &url);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString &type) { m_fileType = type; }
    std::optional<QDateTime> fileModificationDate() const { return m_modified; }
    void setFileModificationDate(const std::optional<QDateTime> &date) { m_modified = date; }

    // The explicit name while one is set; else the file's name with its extension; else the
    // untitled name given when the document was added ("Untitled", "Untitled 2" …).
    QString displayName() const;
    void setDisplayName(const std::optional<QString> &name);
    bool hasExplicitDisplayName() const { return m_displayName.has_value(); }
    std::optional<QString> untitledName() const { return m_untitledName; }
    void setUntitledName(const std::optional<QString> &name);

    UndoManager *undoManager() const { return m_undoManager; }

    // ---- Windows ---------------------------------------------------------------------
    const QList<WindowController *> &windowControllers() const { return m_windowControllers; }
    // The document owns its window controllers.
    void addWindowController(WindowController *controller);
    void removeWindowController(WindowController *controller);
    // Makes the document's windows; the base makes none.
    virtual void makeWindowControllers();
    void showWindows();
    // The window alerts about the document attach to: the first controller's, or none.
    QWidget *windowForSheet() const;

    // ---- Reading ---------------------------------------------------------------------
    // The base reads a local file's bytes into readFromData; other URLs fail.
    virtual Result<void> readFromURL(const QUrl &url, const QString &type);
    virtual Result<void> readFromData(const QByteArray &data, const QString &type);

    // A read of the file split so that the window need not wait for it: the BackgroundRead
    // runs on a worker, reads and decodes without touching the document or anything else of
    // the main thread's, and returns the Installer, which the main thread then runs on this
    // document to put what was read in (or to give the read's error). None, as in the base:
    // the document reads on the main thread (readFromURL).
    using Installer = std::function<Result<void>(Document &document)>;
    using BackgroundRead = std::function<Installer()>;
    virtual BackgroundRead backgroundReadFromURL(const QUrl &url, const QString &type) const;
    // The same read, which may hand `firstLook` (from its worker, at most once, before it
    // returns) an Installer that puts a first look of the file in while the rest is read: the
    // controller then runs it and shows the document's windows before the read ends. The
    // base hands nothing: the read of backgroundReadFromURL.
    using FirstLook = std::function<void(Installer)>;
    virtual BackgroundRead backgroundReadWithFirstLook(const QUrl &url, const QString &type, FirstLook firstLook) const;
    // A local file's bytes with the errors readFromURL gives; any thread.
    static Result<QByteArray> readFileBytes(const QUrl &url);

    // ---- Edited state ----------------------------------------------------------------
    // Counts a change. Edited means the content differs from the last save or read.
    virtual void updateChangeCount(ChangeType change);
    virtual bool isDocumentEdited() const;

    // ---- Saving ----------------------------------------------------------------------
    virtual Result<QByteArray> dataOfType(const QString &type);
    // Save: to the document's file, or through the save panel when it has none.
    virtual void saveDocument(Completion completion);
    virtual void saveDocumentAs(Completion completion);
    virtual void saveDocumentTo(Completion completion);
    virtual void runModalSavePanelForSaveOperation(SaveOperation operation, Completion completion);
    // Shapes the panel before it shows; false stops the save.
    virtual bool prepareSavePanel(SavePanel *panel);
    // Whether the panel gets a menu of the writable types (the base's answer is yes).
    virtual bool shouldRunSavePanelWithAccessoryView() const;
    // Writes the document to the URL; the completion gets the error, if any. Errors are not
    // presented here but by the save's entry point.
    virtual void saveToURL(const QUrl &url, const QString &type, SaveOperation operation, SaveCompletion completion);
    virtual QString fileTypeFromLastRunSavePanel() const;
    virtual QStringList writableTypesForSaveOperation(SaveOperation operation) const;
    virtual QString fileNameExtensionForType(const QString &type, SaveOperation operation) const;

    // ---- Revert and close ------------------------------------------------------------
    // With its controller reading in the background (and a document that can), the file is read
    // on a worker as an open's is, Cancel of its progress leaving the document as it was.
    virtual void revertDocumentToSaved(Completion completion = {});
    // Asks to save an edited document; the completion learns whether it may close.
    virtual void canCloseDocument(Completion completion);
    // Closes the windows, leaves the document controller and deletes the document later.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // The controller that holds the document (set by DocumentController::addDocument).
    DocumentController *documentController() const { return m_controller; }
    void setDocumentController(DocumentController *controller) { m_controller = controller; }

    // Enabling of the menu actions the document answers (by objectName: the save, revert and
    // duplicate actions); none for every other action.
    virtual std::optional<bool> validateUserInterfaceItem(const QAction *action) const;

    virtual void presentError(const Error &error, ErrorContext context = ErrorContext::saving);

    // The folder the save panel starts in when nothing better is known (the last panel's
    // folder of this run); for tests too.
    static QString lastPanelFolder();
    static void setLastPanelFolder(const QString &folder);

Q_SIGNALS:
    void displayNameChanged();
    void editedChanged();

protected:
    // The end of a revert once the file was read: its error shown, or the history cleared.
    void finishRevert(const Result<void> &read, const Completion &completion);

    // After the document's own file was written (Save and Save As, not Save To): the bytes now
    // in it, of that type. The base does nothing.
    virtual void didWriteFile(const QByteArray &data, const QString &type);
    // The panel's type while it runs: what fileTypeFromLastRunSavePanel answers in the base.
    void setPanelFileType(const QString &type) { m_panelFileType = type; }

private:
    // Every undo notification comes through here first: a change registered while the saved
    // state sits on the redo list (the count below zero) clears that list, so the saved state
    // can no longer be reached.
    void noteUndoChange(ChangeType change);
    void editedStateMayHaveChanged();
    void nameMayHaveChanged(const QString &before);
    void closeOpenUndoStep();
    void writeFile(const QUrl &url, const QString &type, SaveOperation operation, const SaveCompletion &completion);
    QString proposedPanelFolder() const;

    QUrl m_fileURL;
    QString m_fileType;
    std::optional<QDateTime> m_modified;
    std::optional<QString> m_displayName;
    std::optional<QString> m_untitledName;
    UndoManager *m_undoManager = nullptr;
    QList<WindowController *> m_windowControllers;
    DocumentController *m_controller = nullptr;  // cleared by the controller when it lets go
    qint64 m_changeCount = 0;
    bool m_savedStateLost = false;
    bool m_lastEdited = false;
    bool m_closed = false;
    QString m_panelFileType;
};
