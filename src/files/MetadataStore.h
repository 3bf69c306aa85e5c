#pragma once

#include "platform/UndoManager.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataField.h"
#include "platform/codec/MetadataItem.h"
#include "platform/codec/PictureDecoder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The add-a-field form of the Info tab while it is open.
struct MetadataDraft {
    std::optional<MetadataField> field;  // a known field chosen in the form
    QString name;                        // a typed field name
    QString value;                       // the typed value
    bool failed = false;                 // the last attempt to add the field failed

    bool operator==(const MetadataDraft &) const = default;
};

// The XMP metadata of the picture being edited, shown and edited by the Info tab and changed by
// the metadata commands; every change is one undoable step with its own action name. Typing in
// a field only records a pending edit, committed as one step when the field is left, the window
// acts or the document saves. Main thread only.
class MetadataStore : public QObject {
    Q_OBJECT

public:
    // An edit typed into a field and not yet committed.
    struct PendingEdit {
        QString path;
        QString text;
        bool operator==(const PendingEdit &) const = default;
    };

    explicit MetadataStore(std::optional<ImageMetadata> value = std::nullopt, QList<PictureFact> facts = {},
                           QObject *parent = nullptr);

    // Published properties.
    const std::optional<MetadataDraft> &draft() const { return m_draft; }
    void setDraft(const std::optional<MetadataDraft> &draft);
    const std::optional<ImageMetadata> &value() const { return m_value; }
    // Replaces the metadata without an undo step (a newly read or loaded picture).
    void setValue(const std::optional<ImageMetadata> &value);
    const QList<PictureFact> &facts() const { return m_facts; }
    void setFacts(const QList<PictureFact> &facts);
    // The picture's metadata is still being read: the facts are the header's, and no change is
    // taken (apply does nothing) until setValue brings what was read.
    bool isReading() const { return m_reading; }
    void setReading(bool reading);

    // Where the steps go; none (or gone) means changes apply but cannot be undone.
    QPointer<UndoManager> undoManager;
    // Set by the Info tab on every change of a field's text; not observed.
    std::optional<PendingEdit> pendingEdit;
    // Called when a typed value does not fit its field (the window plays the system beep).
    std::function<void()> beep;

    // The visible tags of the current value in display order.
    QList<MetadataItem> items() const;

    // Replaces the value as one undoable step named `actionName`; the same value again still
    // records a step. Undoing goes through apply too, so redo works the same way.
    void apply(const std::optional<ImageMetadata> &metadata, const QString &actionName);
    // Commits the pending edit, if any, clearing it first. Text that is blank once trimmed
    // removes the tag ("Remove Metadata", recorded even when there was nothing to remove);
    // other text is stored as typed ("Edit Metadata"), or beeps and changes nothing when it does
    // not fit the field.
    void commitPendingEdit();
    // Removes every GPS and place tag as the step "Strip Location"; nothing when there is none.
    void stripLocation();

Q_SIGNALS:
    void draftChanged();
    void valueChanged();
    void factsChanged();
    void readingChanged();

private:
    std::optional<MetadataDraft> m_draft;
    std::optional<ImageMetadata> m_value;
    QList<PictureFact> m_facts;
    bool m_reading = false;
};
