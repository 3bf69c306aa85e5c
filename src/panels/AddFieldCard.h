#pragma once

#include "panels/InfoCard.h"

class MetadataStore;
class QLabel;
class QLineEdit;
class QPushButton;

// The Info tab's add-a-field form while the store holds one: the name (for a field of one's
// own) and the value, the message of a failed attempt, Cancel and Add. The fields write the
// store's form on every edit; the form's changes reach the fields only where they differ, so
// the text and cursor of the field being typed in stay.
class AddFieldCard : public InfoCard {
    Q_OBJECT

public:
    AddFieldCard(MetadataStore &store, QWidget *parent = nullptr);

    // Takes the store's form (none: nothing changes; the tab removes the card).
    void follow();

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *valueField() const { return m_value; }
    QLabel *failureLabel() const { return m_failure; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *addButton() const { return m_add; }

Q_SIGNALS:
    // Return in the value field, or Add.
    void commitRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void write();
    void recolourFailure();

    MetadataStore &m_store;
    QLineEdit *m_name;
    QLineEdit *m_value;
    QLabel *m_failure;
    QPushButton *m_cancel;
    QPushButton *m_add;
};
