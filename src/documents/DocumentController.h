#pragma once

#include "documents/Document.h"
#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class DefaultsStore;
class OpenProgress;

// The open documents of the application, in the order they were added, and the ways documents
// are opened, made and reviewed before quitting. Main thread only.
class DocumentController : public QObject {
    Q_OBJECT

public:
    using DocumentMaker = std::function<Result<std::unique_ptr<Document>>()>;
    using OpenCompletion = std::function<void(Document *document, bool alreadyOpen, const std::optional<Error> &error)>;

    // Recent documents are kept in `store` (the application's defaults when none).
    explicit DocumentController(DefaultsStore *store = nullptr, QObject *parent = nullptr);
    ~DocumentController() override;

    // The first controller made that is still alive, or none; asking never makes one.
    static DocumentController *shared();

    // The document class: what every new document is made by, and the type of untitled ones.
    void setDocumentMaker(DocumentMaker maker, const QString &defaultType);
    QString defaultType() const { return m_defaultType; }

    // ---- Documents -------------------------------------------------------------------
    const QList<Document *> &documents() const { return m_documents; }
    // Takes ownership. Makes no window; a document without a file or name gets its untitled
    // name here.
    void addDocument(Document *document);
    // Gives ownership back to the caller.
    void removeDocument(Document *document);
    // The open document of a file (compared by canonical path), or none.
    Document *documentForURL(const QUrl &url) const;

    // ---- Opening ---------------------------------------------------------------------
    // A file already open comes forward (already-open set); else a new document reads it and,
    // once read, is added, gets its windows (shown when `display`) and becomes a recent
    // document. A read error goes to the completion and nothing is added.
    // With reading in the background on and a document that can (Document::
    // backgroundReadFromURL), the file is read and decoded on a worker and the completion runs
    // on a later turn; after half a second the open shows its progress with Cancel, which calls
    // it off at once (its decoder helper is ended; the completion gets userCancelled). A second
    // request for a file still being read waits for that read (already-open set).
    // A read that gives a first look of the file (Document::backgroundReadWithFirstLook) adds
    // the document and shows its windows with it, in the order the opens were asked for; the
    // read's end then fills the document in, or closes it on an error and on Cancel, as does
    // the document's closing call the read off. The completion runs at the read's end.
    virtual void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion);
    // Off (the default) every open reads on the main thread before it returns. The program
    // turns it on.
    void setReadsInBackground(bool on) { m_readsInBackground = on; }
    bool readsInBackground() const { return m_readsInBackground; }
    // Whether a file is being read for an open (compared as documentForURL compares).
    bool isOpening(const QUrl &url) const;
    // The progress of the open of that file while it shows; none otherwise.
    OpenProgress *openProgress(const QUrl &url) const;
    Result<Document *> openUntitledDocumentAndDisplay(bool display);
    Result<std::unique_ptr<Document>> makeUntitledDocumentOfType(const QString &type);
    // The Open panel: every readable type, several files, each opened and shown; errors
    // presented.
    virtual void openDocument();
    // The type identifiers the Open panel offers.
    static QStringList readableTypes();

    // ---- Recent documents (newest first, at most 10) -------------------------------
    void noteNewRecentDocumentURL(const QUrl &url);
    QList<QUrl> recentDocumentURLs() const;
    void clearRecentDocuments();
    static constexpr int maximumRecentDocuments = 10;

    // ---- Quitting --------------------------------------------------------------------
    // Asks every edited document in order whether it may close; the first "Cancel" stops the
    // review. The completion learns whether the application may quit.
    void reviewUnsavedDocuments(Document::Completion completion);

Q_SIGNALS:
    void documentsChanged();
    void recentDocumentsChanged();

private:
    Result<std::unique_ptr<Document>> makeDocument();
    struct PendingOpen;
    // A request for a file being read waits for that read; false when none is.
    bool joinOpen(const QUrl &url, bool display, const OpenCompletion &completion);
    void openInBackground(quint64 id, const QUrl &url, bool display, std::unique_ptr<Document> document,
                          Document::BackgroundRead read, OpenCompletion completion);
    void finishOpen(quint64 id, const Document::Installer &installer);
    void takeFirstLook(quint64 id, const Document::Installer &look);
    void showFirstLook(PendingOpen &pending);
    void cancelOpen(quint64 id);
    void installReadOpens();
    // The document read is added and gets its windows.
    Document *addOpened(bool display, std::unique_ptr<Document> document);
    QString freeUntitledName() const;
    void reviewNext(QList<QPointer<Document>> remaining, Document::Completion completion);

    DefaultsStore *m_store = nullptr;
    QList<Document *> m_documents;
    DocumentMaker m_maker;
    QString m_defaultType;
    bool m_readsInBackground = false;
    std::vector<std::unique_ptr<PendingOpen>> m_pending;
    quint64 m_nextOpen = 1;
};
