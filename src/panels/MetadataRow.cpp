/*
 * Shows one metadata item and routes its edits through the store's pending edit. Typing in the
 * focused field records or withdraws that edit, finishing the field commits it, and the commit
 * reads the stored value back into the row. A newer item from outside enters through setItem,
 * while removal goes to the store as a change of its own.
 */
#include "panels/MetadataRow.h"

#include "files/MetadataStore.h"
#include "panels/ClippedTextLabel.h"
#include "panels/SecondaryLabel.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/codec/MetadataOps.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

MetadataRow::MetadataRow(const MetadataItem &item, MetadataStore &store, QWidget *parent)
    : QWidget(parent), m_item(item), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    const QString name = metadataDisplayName(item.path);
    m_name = new SecondaryLabel(name, this);
    m_name->setToolTip(item.path);
    m_remove = new CoinButton(QStringLiteral("minus"), 18, QStringLiteral("Remove ") + name, this);
    header->addWidget(m_name);
    header->addStretch(1);
    header->addWidget(m_remove);
    column->addLayout(header);
    connect(m_remove, &CoinButton::clicked, this, &MetadataRow::remove);

    if (item.editable) {
        m_field = new QLineEdit(this);
        m_field->setAccessibleName(name);
        column->addWidget(m_field);
        // Only changes while the field has focus record: the row's own updates do not.
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_field->hasFocus())
                recordEdit(text);
        });
        connect(m_field, &QLineEdit::editingFinished, this, &MetadataRow::commit);
    } else {
        m_value = new ClippedTextLabel(4, this);
        m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(m_value);
    }
    showText(item.value);
}

void MetadataRow::setItem(const MetadataItem &item)
{
    // Compared before m_item is overwritten, when the old value is still known. An equal value
    // leaves half-typed text in the field alone.
    const bool valueChanged = item.value != m_item.value;
    m_item = item;
    if (valueChanged)
        showText(item.value);
}

void MetadataRow::showText(const QString &text)
{
    if (m_field) {
        // Setting even equal text would move the cursor to the end and clear the field's undo
        // history.
        if (m_field->text() != text)
            m_field->setText(text);
    } else if (m_value) {
        m_value->setFullText(text);
    }
}

void MetadataRow::recordEdit(const QString &text)
{
    // Typing back to the stored value withdraws the edit: with "Ann" stored, "Anna" is pending,
    // and deleting the last letter leaves nothing to commit.
    if (text == m_item.value)
        m_store.pendingEdit.reset();
    else
        m_store.pendingEdit = MetadataStore::PendingEdit{m_item.path, text};
}

void MetadataRow::commit()
{
    m_store.commitPendingEdit();
    // The store's value now, not a list drawn before the commit.
    for (const MetadataItem &current : metadataItems(m_store.value())) {
        // If no item has this path any more, the loop runs out and the row keeps its last item and
        // text.
        if (current.path == m_item.path) {
            // Set before the text: after Return the field still has focus, so a text change here
            // runs recordEdit, which has to compare with the new value to leave nothing pending.
            m_item = current;
            showText(current.value);
            return;
        }
    }
}

void MetadataRow::remove()
{
    // A pending edit of this field would be written back by the focus loss that follows or by
    // the next save, and the removed field would return.
    if (m_store.pendingEdit && m_store.pendingEdit->path == m_item.path)
        m_store.pendingEdit.reset();
    m_store.apply(removeMetadataTag(m_item.path, m_store.value()), QStringLiteral("Remove Metadata"));
}
