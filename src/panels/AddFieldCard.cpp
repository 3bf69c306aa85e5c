/*
 * Shows the form for adding a metadata field, either a known one or one the user names. The form's
 * state is the draft in the metadata store: typing goes there through write, and follow brings the
 * fields, title and failure message in line with it. The card doesn't add anything itself; Return
 * in the value field and the Add button only emit commitRequested.
 */
#include "panels/AddFieldCard.h"

#include "files/MetadataStore.h"
#include "panels/palette/Palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // Without focus of their own, the buttons leave the cursor in the field being typed in;
    // without auto-default, Return in a dialog doesn't press them.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

} // namespace

AddFieldCard::AddFieldCard(MetadataStore &store, QWidget *parent) : InfoCard(QString(), parent), m_store(store)
{
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_value = new QLineEdit(this);
    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    m_cancel = smallButton(QStringLiteral("Cancel"), this);
    m_add = smallButton(QStringLiteral("Add"), this);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    lines()->addWidget(m_name);
    lines()->addWidget(m_value);
    lines()->addWidget(m_failure);
    lines()->addLayout(buttons);
    recolourFailure();

    // textEdited reports only the user's typing, not setText, so the texts that follow puts into
    // the fields don't come back through write.
    connect(m_name, &QLineEdit::textEdited, this, &AddFieldCard::write);
    connect(m_value, &QLineEdit::textEdited, this, &AddFieldCard::write);
    // The name field has no Return action.
    connect(m_value, &QLineEdit::returnPressed, this, &AddFieldCard::commitRequested);
    connect(m_add, &QPushButton::clicked, this, &AddFieldCard::commitRequested);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store.setDraft(std::nullopt); });
    follow();
}

void AddFieldCard::follow()
{
    const std::optional<MetadataDraft> &draft = m_store.draft();
    // Without a draft the widgets keep what they last showed.
    if (!draft)
        return;
    setTitle(draft->field ? QStringLiteral("Add ") + draft->field->title : QStringLiteral("Add Your Own Field"));
    const bool own = !draft->field;
    // isVisibleTo asks whether the field would show along with the card, so the comparison also
    // holds while the card itself is hidden.
    if (m_name->isVisibleTo(this) != own)
        m_name->setVisible(own);
    const QString placeholder = draft->field ? draft->field->hint : QStringLiteral("Value");
    if (m_value->placeholderText() != placeholder)
        m_value->setPlaceholderText(placeholder);
    // Setting a text moves the cursor to the end, so an equal one is left alone; otherwise typing
    // in the middle of a name would be disturbed.
    if (m_name->text() != draft->name)
        m_name->setText(draft->name);
    if (m_value->text() != draft->value)
        m_value->setText(draft->value);
    const QString message = draft->field
                                ? QStringLiteral("That value doesn't fit this field.")
                                : QStringLiteral("Names need to start with a letter A–Z, and the value can't be empty.");
    if (m_failure->text() != message)
        m_failure->setText(message);
    if (m_failure->isVisibleTo(this) != draft->failed)
        m_failure->setVisible(draft->failed);
}

void AddFieldCard::write()
{
    // The stored form, or an empty one without a field when none is stored.
    MetadataDraft draft = m_store.draft().value_or(MetadataDraft{});
    // Only the two texts are replaced; the chosen field and the failed mark go back to the store
    // as they were.
    draft.name = m_name->text();
    draft.value = m_value->text();
    m_store.setDraft(draft);
}

void AddFieldCard::recolourFailure()
{
    QPalette colours = m_failure->palette();
    // The desktop's red of each appearance.
    colours.setColor(QPalette::WindowText, Palette::isDark(palette()) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x00, 0x15));
    m_failure->setPalette(colours);
}

void AddFieldCard::changeEvent(QEvent *event)
{
    InfoCard::changeEvent(event);
    // The red is set on the label's own palette, so it has to be chosen again when the card's
    // palette turns light or dark. That changes the label, not the card, and doesn't lead back
    // here.
    if (event->type() == QEvent::PaletteChange)
        recolourFailure();
}
