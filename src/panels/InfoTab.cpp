/*
 * Shows a picture's facts and metadata and lets the user edit, add and strip fields. The store
 * holds the data: its signals lead to redraw() or showDraft(), and the menus and the form write
 * back to it instead of changing the widgets themselves. A redraw reuses what it can, matching
 * rows by metadata path and cards by group, so a field being typed in is not replaced under the
 * user. The add form exists only while the store has a draft.
 */
#include "panels/InfoTab.h"

#include "files/MetadataStore.h"
#include "objects/ToolSettings.h"
#include "panels/AddFieldCard.h"
#include "panels/ClippedTextLabel.h"
#include "panels/InfoCard.h"
#include "panels/MetadataRow.h"
#include "panels/SecondaryLabel.h"
#include "panels/palette/UiFonts.h"
#include "platform/codec/MetadataField.h"
#include "platform/codec/MetadataOps.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int menuWidth = 76;

QPushButton *menuButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFixedWidth(menuWidth);
    // Without a focus policy, a click on the button does not take the keyboard focus from a field
    // being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

// Takes a widget out of its layout and deletes it later: it may be running one of its own
// handlers (a row's commit, its remove coin).
void retire(QWidget *widget)
{
    if (!widget)
        return;
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(widget);
    // The deletion waits for the event loop, so hiding is what takes the widget off the screen
    // now.
    widget->hide();
    widget->deleteLater();
}

} // namespace

InfoTab::InfoTab(MetadataStore &store, ToolSettings &settings, QWidget *parent)
    : QWidget(parent), m_store(store), m_settings(settings)
{
    setFont(uiFont(11));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(8);

    // 1. Facts, the note and the sections, scrolling.
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(2, 2, 2, 2);
    m_content->setSpacing(10);
    m_note = new SecondaryLabel(QStringLiteral("This picture has no metadata."), content);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setContentsMargins(0, 12, 0, 12);
    m_content->addWidget(m_note);
    m_content->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // 2. The add-a-field form.
    m_draftPlace = new QVBoxLayout;
    m_draftPlace->setContentsMargins(2, 0, 2, 0);
    column->addLayout(m_draftPlace);

    // 3. The menus.
    auto *menus = new QHBoxLayout;
    m_addButton = menuButton(QStringLiteral("Add"), this);
    m_addMenu = new QMenu(m_addButton);
    const QList<MetadataField> &known = MetadataField::known();
    // The index is captured by value, since the loop variable is gone by the time an action is
    // triggered. It must match the order of MetadataField::known(), which chooseField() looks up
    // again; -1 stands for a field the user names.
    for (int index = 0; index < known.size(); ++index)
        connect(m_addMenu->addAction(known[index].title), &QAction::triggered, this, [this, index] { chooseField(index); });
    m_addMenu->addSeparator();
    connect(m_addMenu->addAction(QStringLiteral("My Own Field…")), &QAction::triggered, this, [this] { chooseField(-1); });
    m_addButton->setMenu(m_addMenu);
    m_stripButton = menuButton(QStringLiteral("Strip"), this);
    auto *stripMenu = new QMenu(m_stripButton);
    m_locationOnly = stripMenu->addAction(QStringLiteral("Location Only"));
    m_allMetadata = stripMenu->addAction(QStringLiteral("All Metadata"));
    connect(m_locationOnly, &QAction::triggered, this, [this] { m_store.stripLocation(); });
    connect(m_allMetadata, &QAction::triggered, this, &InfoTab::stripAll);
    m_stripButton->setMenu(stripMenu);
    menus->addWidget(m_addButton);
    menus->addStretch(1);
    menus->addWidget(m_stripButton);
    column->addLayout(menus);

    // 4. Strip on save.
    m_stripOnSave = new QCheckBox(QStringLiteral("Strip all metadata when saving"), this);
    m_stripOnSave->setToolTip(QStringLiteral("Applies to every file you save, until you turn it off"));
    m_stripOnSave->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_stripOnSave);
    // Listens to clicked, which setChecked() does not emit, so following a change of the settings
    // below does not write it back to them.
    connect(m_stripOnSave, &QCheckBox::clicked, this, [this](bool on) { m_settings.setStripOnSave(on); });
    connect(&m_settings, &ToolSettings::stripOnSaveChanged, this, [this] {
        if (m_stripOnSave->isChecked() != m_settings.stripOnSave())
            m_stripOnSave->setChecked(m_settings.stripOnSave());
    });
    m_stripOnSave->setChecked(m_settings.stripOnSave());

    connect(&m_store, &MetadataStore::valueChanged, this, &InfoTab::redraw);
    connect(&m_store, &MetadataStore::factsChanged, this, &InfoTab::redraw);
    connect(&m_store, &MetadataStore::readingChanged, this, &InfoTab::redraw);
    connect(&m_store, &MetadataStore::draftChanged, this, &InfoTab::showDraft);
    // The signals only tell of later changes, so both parts are filled once by hand.
    redraw();
    showDraft();
}

void InfoTab::redraw()
{
    // One list for the sections, the note and the Strip menu.
    const QList<MetadataItem> items = m_store.items();
    // Must run before showSections(), which counts the facts card when it works out where the
    // sections go.
    showFacts();
    // Asks relative to the tab: plain isVisible() is false for everything while the tab itself is
    // off screen, and the comparison would then be wrong.
    if (m_note->isVisibleTo(this) != items.isEmpty())
        m_note->setVisible(items.isEmpty());
    showSections(items);
    // Nothing is added to metadata still being read.
    m_addButton->setEnabled(!m_store.isReading());
    m_stripButton->setEnabled(!items.isEmpty());
    m_locationOnly->setEnabled(hasLocationMetadata(items));
}

void InfoTab::showFacts()
{
    const QList<PictureFact> &facts = m_store.facts();
    // Unchanged facts are left alone: a row's commit (when the window closes while a field is
    // being typed in, too) redraws the tab, and must not rebuild the card.
    if (m_facts && facts == m_shownFacts)
        return;
    m_shownFacts = facts;
    if (facts.isEmpty()) {
        // There may be no card yet, when the first facts are empty; retire() accepts null.
        retire(m_facts);
        m_facts = nullptr;
        return;
    }
    if (!m_facts) {
        m_facts = new InfoCard(QStringLiteral("Opened File"), m_content->parentWidget());
        // Goes in at the top, which moves the note from place 0 to place 1.
        m_content->insertWidget(0, m_facts);
        m_facts->show();
    }
    // Facts are told apart by their label; the lines are few, so they are made again.
    QLayoutItem *line;
    // Taking an item out of a layout does not delete its widget, so the labels, their items and
    // the row's layout are each deleted in turn. takeAt(0) returns null once the layout is empty,
    // which ends the loop.
    while ((line = m_facts->lines()->takeAt(0))) {
        if (QLayout *inner = line->layout()) {
            while (QLayoutItem *piece = inner->takeAt(0)) {
                delete piece->widget();
                delete piece;
            }
        }
        delete line;
    }
    for (const PictureFact &fact : facts) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *label = new SecondaryLabel(fact.label, m_facts);
        auto *value = new ClippedTextLabel(1, m_facts);
        value->setFullText(fact.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        row->addWidget(value, 1);
        m_facts->lines()->addLayout(row);
    }
}

void InfoTab::showSections(const QList<MetadataItem> &items)
{
    // Holds pointers into items, so the list must stay unchanged until this method returns.
    QHash<QString, const MetadataItem *> present;
    for (const MetadataItem &item : items)
        present.insert(item.path, &item);
    // Rows of fields that went away, or that became (or stopped being) editable.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const MetadataItem *item = present.value(it.key());
        // A change of editability needs a new widget, so the old row is dropped here and the loop
        // over the groups makes another one for the same path.
        if (!item || item->editable != it.value()->item().editable) {
            retire(it.value());
            // erase() gives the next valid position; stepping on from the erased one would not be
            // allowed.
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }

    // Place of the first section in the column. With a facts card the order is facts 0, note 1,
    // first section 2; without one it is note 0, first section 1. The note counts even when
    // hidden, because it stays in the layout.
    int place = m_facts ? 1 : 0;
    place += 1;  // the note
    for (MetadataGroup group : allCases<MetadataGroup>()) {
        QList<const MetadataItem *> members;
        for (const MetadataItem &item : items) {
            if (metadataGroupForPath(item.path) == group)
                members.append(&item);
        }
        InfoCard *card = m_sections.value(group);
        if (members.isEmpty()) {
            if (card) {
                // The card's rows are its children and go with it. A group without items has had
                // its rows taken out of m_rows above, so no pointer to a deleted row is left
                // there.
                retire(card);
                m_sections.remove(group);
            }
            continue;
        }
        if (!card) {
            card = new InfoCard(rawValue(group), m_content->parentWidget());
            m_sections.insert(group, card);
            card->show();
        }
        // A new card has the index -1, so this one test covers both inserting and moving. The
        // cards are placed from the top down, which keeps those already placed where they are.
        if (m_content->indexOf(card) != place) {
            m_content->removeWidget(card);
            m_content->insertWidget(place, card);
        }
        ++place;
        // Rows keep their widgets; only their order in the card is made to match.
        for (int index = 0; index < members.size(); ++index) {
            const MetadataItem &item = *members[index];
            MetadataRow *row = m_rows.value(item.path);
            if (row)
                row->setItem(item);
            else {
                row = new MetadataRow(item, m_store, card);
                m_rows.insert(item.path, row);
            }
            // Suppose the card shows A and B, and C arrives between them. A stays at 0; C is new,
            // has index -1 and goes in at 1, which pushes B to 2. When B's turn comes it is
            // already right, so its widget is not moved.
            if (card->lines()->indexOf(row) != index) {
                card->lines()->removeWidget(row);
                card->lines()->insertWidget(index, row);
            }
            row->show();
        }
    }
}

QList<InfoCard *> InfoTab::sectionCards() const
{
    QList<InfoCard *> cards;
    // The order is that of the enum's cases, the same as on screen, and not that of the container.
    // Groups without items have no card and are left out.
    for (MetadataGroup group : allCases<MetadataGroup>()) {
        if (InfoCard *card = m_sections.value(group))
            cards.append(card);
    }
    return cards;
}

QList<MetadataRow *> InfoTab::rows(MetadataGroup group) const
{
    QList<MetadataRow *> found;
    if (InfoCard *card = m_sections.value(group)) {
        // Read from the card's layout and not from m_rows, so the rows come in the order in which
        // they are shown. A group without a card gives an empty list.
        for (int index = 0; index < card->lines()->count(); ++index) {
            if (auto *row = qobject_cast<MetadataRow *>(card->lines()->itemAt(index)->widget()))
                found.append(row);
        }
    }
    return found;
}

void InfoTab::showDraft()
{
    // The draft's presence alone decides whether the form exists. While there is one, the same
    // card is kept and only told to follow it.
    if (!m_store.draft()) {
        retire(m_addCard);
        m_addCard = nullptr;
        return;
    }
    if (!m_addCard) {
        m_addCard = new AddFieldCard(m_store, this);
        connect(m_addCard, &AddFieldCard::commitRequested, this, &InfoTab::commitDraft);
        m_draftPlace->addWidget(m_addCard);
        m_addCard->show();
    }
    m_addCard->follow();
}

void InfoTab::chooseField(int knownIndex)
{
    // Starts from a blank draft, so choosing a field drops what was typed for the one before. An
    // index outside the known fields leaves the field unset, and commitDraft() then takes the path
    // from the typed name.
    MetadataDraft draft;
    if (knownIndex >= 0 && knownIndex < MetadataField::known().size())
        draft.field = MetadataField::known()[knownIndex];
    m_store.setDraft(draft);
    // A new choice of the same kind leaves an equal form, which the store does not announce.
    if (m_addCard)
        m_addCard->follow();
}

void InfoTab::commitDraft()
{
    if (!m_store.draft())
        return;
    // A copy, since the store's own draft is replaced or cleared further down.
    MetadataDraft draft = *m_store.draft();
    // Only the value to be stored is trimmed: " Ann " is added as "Ann", while the draft keeps the
    // typed spaces. A value of spaces alone becomes empty and fails below.
    const QString value = draft.value.trimmed();
    const std::optional<QString> path = draft.field ? std::optional<QString>(draft.field->path) : customFieldPath(draft.name);
    if (path && !value.isEmpty()) {
        // The edit is made from the store's current value, and an empty result means it could not
        // be made. That case, a missing path and an empty value all fall through to the failed
        // draft.
        if (std::optional<ImageMetadata> edited = setMetadataValue(value, *path, m_store.value())) {
            m_store.apply(edited, QStringLiteral("Edit Metadata"));
            // Cleared only after the edit has been applied; this is what closes the form, through
            // showDraft().
            m_store.setDraft(std::nullopt);
            return;
        }
    }
    // The form stays with what was typed, and says why it cannot be added.
    draft.failed = true;
    m_store.setDraft(draft);
}

void InfoTab::stripAll()
{
    // With no metadata there is nothing to remove, so no edit is applied.
    if (m_store.value())
        m_store.apply(std::nullopt, QStringLiteral("Strip Metadata"));
}
