#pragma once

#include "platform/commands/Responder.h"

#include <QPointer>

class Document;

// A document as a responder after its window's controller: Save, Save As and Revert to Saved
// as the document enables them, and Undo and Redo of its undo history, titled by the step
// they would take back or do again ("Undo Brush"; "Undo" for a step without a name).
class DocumentResponder : public Responder {
public:
    explicit DocumentResponder(Document *document);

    bool implements(const QString &selector) const override;
    bool validate(const QAction &item, bool targeted, ItemUpdate &update) override;
    void perform(const QString &selector, QAction *sender) override;

private:
    QPointer<Document> m_document;
};
