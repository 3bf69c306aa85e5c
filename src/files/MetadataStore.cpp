/*
 * Holds a picture's metadata for editing and announces changes by signal. Each setter returns
 * early when nothing differs, so listeners hear only of real changes. Edits and their undo steps
 * both run through apply, while commitPendingEdit and stripLocation work out the new value and
 * hand it there.
 */
#include "files/MetadataStore.h"

#include "platform/codec/MetadataOps.h"

MetadataStore::MetadataStore(std::optional<ImageMetadata> value, QList<PictureFact> facts, QObject *parent)
    : QObject(parent), m_value(std::move(value)), m_facts(std::move(facts))
{
}

void MetadataStore::setDraft(const std::optional<MetadataDraft> &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    Q_EMIT draftChanged();
}

void MetadataStore::setValue(const std::optional<ImageMetadata> &value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

void MetadataStore::setFacts(const QList<PictureFact> &facts)
{
    if (m_facts == facts)
        return;
    m_facts = facts;
    Q_EMIT factsChanged();
}

QList<MetadataItem> MetadataStore::items() const
{
    return metadataItems(m_value);
}

void MetadataStore::setReading(bool reading)
{
    if (m_reading == reading)
        return;
    m_reading = reading;
    Q_EMIT readingChanged();
}

void MetadataStore::apply(const std::optional<ImageMetadata> &metadata, const QString &actionName)
{
    // What is read next would replace the change.
    if (m_reading)
        return;
    // Copied before setValue overwrites it. After a change from A to B, undoing calls apply with
    // A, which saves B in turn and so registers the redo.
    const std::optional<ImageMetadata> old = m_value;
    setValue(metadata);
    if (UndoManager *undo = undoManager.data()) {
        // The manager drops this handler when the store goes away.
        undo->registerUndo(this, [this, old, actionName] { apply(old, actionName); });
        undo->setActionName(actionName);
    }
}

void MetadataStore::commitPendingEdit()
{
    if (!pendingEdit)
        return;
    // Copied and cleared before anything is applied, so a listener that commits again on
    // valueChanged finds no pending edit.
    const PendingEdit edit = *pendingEdit;
    pendingEdit.reset();
    if (edit.text.trimmed().isEmpty()) {
        apply(removeMetadataTag(edit.path, m_value), QStringLiteral("Remove Metadata"));
        return;
    }
    if (std::optional<ImageMetadata> edited = setMetadataValue(edit.text, edit.path, m_value))
        apply(edited, QStringLiteral("Edit Metadata"));
    else if (beep)
        beep();
}

void MetadataStore::stripLocation()
{
    // Tested first because apply would record a step even if nothing was removed.
    if (hasLocationMetadata(metadataItems(m_value)))
        apply(stripLocationTags(m_value), QStringLiteral("Strip Location"));
}
