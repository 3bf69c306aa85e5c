#pragma once

#include "documents/Document.h"
#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class DefaultsStore;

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
    virtual void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion);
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
    QString freeUntitledName() const;
    void reviewNext(QList<QPointer<Document>> remaining, Document::Completion completion);

    DefaultsStore *m_store = nullptr;
    QList<Document *> m_documents;
    DocumentMaker m_maker;
    QString m_defaultType;
};
