#pragma once

#include "platform/codec/MetadataItem.h"

#include <QWidget>

class ClippedTextLabel;
class CoinButton;
class MetadataStore;
class QLabel;
class QLineEdit;

// One metadata field of the Info tab: its name with the remove coin, then its value in a text
// field (or as selectable text when it cannot be edited). Typing records the store's pending
// edit; Return or leaving the field commits it. The row follows its item's value whenever that
// value changes (an undo, a redo, a commit), and only then.
class MetadataRow : public QWidget {
    Q_OBJECT

public:
    MetadataRow(const MetadataItem &item, MetadataStore &store, QWidget *parent = nullptr);

    const MetadataItem &item() const { return m_item; }
    // The item of this path as the latest list has it; the text follows a changed value.
    void setItem(const MetadataItem &item);

    // The text typed while the field has focus becomes the pending edit, or none when it is the
    // stored value.
    void recordEdit(const QString &text);
    // Commits the pending edit and shows the stored value of this path again.
    void commit();
    // Removes the field as one step.
    void remove();

    QLabel *nameLabel() const { return m_name; }
    CoinButton *removeButton() const { return m_remove; }
    // The field of an editable item, else none.
    QLineEdit *field() const { return m_field; }
    // The text of an item that cannot be edited, else none.
    ClippedTextLabel *valueLabel() const { return m_value; }

private:
    void showText(const QString &text);

    MetadataItem m_item;
    MetadataStore &m_store;
    QLabel *m_name;
    CoinButton *m_remove;
    QLineEdit *m_field = nullptr;
    ClippedTextLabel *m_value = nullptr;
};
