/*
 * Builds the save panel's options view and keeps it in step with two sources, the accessory state
 * and the settings store. A user's choice goes from a control into its source, whose change signal
 * leads back to showState, which rewrites the controls and the note from the stored values. While
 * showState writes, the controls' signals are kept from the sources, so showing a value never
 * counts as choosing it. Colours take their own path through tint, at construction and on palette
 * changes.
 */
#include "export/SavePanelOptions.h"

#include "documents/ImageDocument.h"
#include "export/SavePanelAccessory.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/codec/PictureType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

SavePanelOptions::SavePanelOptions(SavePanelAccessory *state, ToolSettings *settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings ? settings : ToolSettings::shared())
{
    setFixedSize(460, 132);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *picker = new QWidget(this);
    picker->setFixedWidth(320);
    auto *pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("Save as:"), picker);
    m_types = new QComboBox(picker);
    // Filled before currentIndexChanged is connected: the first item added becomes current by
    // itself, which would otherwise overwrite the state's type.
    for (const QString &type : writableTypes())
        m_types->addItem(typeTitle(type), type);
    label->setBuddy(m_types);
    pickerRow->addWidget(label);
    pickerRow->addWidget(m_types, 1);
    column->addWidget(picker);

    auto *switches = new QHBoxLayout;
    switches->setSpacing(18);
    m_keep = new QCheckBox(QStringLiteral("Keep transparency"), this);
    m_strip = new QCheckBox(QStringLiteral("Strip metadata on save"), this);
    for (QCheckBox *box : {m_keep, m_strip}) {
        // Clicking a switch leaves the keyboard focus where it was, and Tab passes over it.
        box->setFocusPolicy(Qt::NoFocus);
        switches->addWidget(box, 0, Qt::AlignVCenter);
    }
    switches->addStretch();
    column->addLayout(switches);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    // Part of the note can come from the document's loss description; as plain text, a character
    // such as < is shown and not read as markup.
    m_note->setTextFormat(Qt::PlainText);
    QFont small = m_note->font();
    small.setPixelSize(11);
    m_note->setFont(small);
    column->addWidget(m_note);
    column->addStretch();

    connect(m_types, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_state && !m_showing)
            m_state->setType(m_types->itemData(index).toString());
    });
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) {
        if (m_state)
            m_state->setKeepTransparency(on);
    });
    connect(m_strip, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settings)
            m_settings->setStripOnSave(on);
    });
    if (m_state) {
        connect(m_state, &SavePanelAccessory::typeChanged, this, &SavePanelOptions::showState);
        connect(m_state, &SavePanelAccessory::keepTransparencyChanged, this, &SavePanelOptions::showState);
    }
    if (m_settings)
        connect(m_settings, &ToolSettings::stripOnSaveChanged, this, &SavePanelOptions::showState);
    // Comes after the controls are made, since tint and showState use them without a null check.
    tint();
    showState();
}

void SavePanelOptions::showState()
{
    if (m_state) {
        // findData gives -1 for a type the menu does not list; the menu then keeps its entry,
        // while the switch and the note still follow the state's type.
        const int index = m_types->findData(m_state->type());
        if (index >= 0 && index != m_types->currentIndex()) {
            m_showing = true;  // showing the state is no choice of the user's
            m_types->setCurrentIndex(index);
            m_showing = false;
        }
        {
            // A new box is unchecked, so showing a stored true for the first time would emit
            // toggled and write the value into the document through setKeepTransparency.
            const QSignalBlocker quiet(m_keep);
            m_keep->setChecked(m_state->keepTransparency());
        }
        m_keep->setEnabled(m_state->canKeepTransparency());
        const QString note = m_state->note();
        if (m_note->text() != note)
            m_note->setText(note);
    }
    if (m_settings)
        {
            // Likewise, a stored true would be written back to the settings just by being shown.
            const QSignalBlocker quiet(m_strip);
            m_strip->setChecked(m_settings->stripOnSave());
        }
}

void SavePanelOptions::tint()
{
    // The accent is the container's highlight; the note reads in the secondary label colour.
    QPalette tinted = palette();
    const QColor accent = Palette::accent.resolve(tinted);
    // setPalette sends a PaletteChange, which leads through changeEvent back to tint; the
    // comparison ends that loop, because the second pass finds the accent already set.
    if (tinted.color(QPalette::Highlight) != accent) {
        tinted.setColor(QPalette::Highlight, accent);
        setPalette(tinted);
    }
    // The switches' check marks (drawn in their text colour) show the tint.
    for (QCheckBox *box : {m_keep, m_strip}) {
        QPalette marks = box->palette();
        // The active colour stands for both groups, which are set together. The disabled group is
        // left alone, so a switch disabled for JPEG keeps its disabled text colour.
        if (marks.color(QPalette::Active, QPalette::Text) != accent) {
            marks.setColor(QPalette::Active, QPalette::Text, accent);
            marks.setColor(QPalette::Inactive, QPalette::Text, accent);
            box->setPalette(marks);
        }
    }
    QPalette notePalette = m_note->palette();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    if (notePalette.color(QPalette::WindowText) != secondary) {
        notePalette.setColor(QPalette::WindowText, secondary);
        m_note->setPalette(notePalette);
    }
}

void SavePanelOptions::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        tint();
}

void SavePanelOptions::install(ToolSettings *settings)
{
    // The maker may outlive the store it was given; the pointer is then null, and the constructor
    // falls back to the shared settings.
    QPointer<ToolSettings> store(settings);
    ImageDocument::setSavePanelAccessoryMaker([store](const SavePanelAccessoryStart &start) {
        auto accessory = std::make_unique<SavePanelAccessory>(start);
        // Made before the accessory is moved into the parts, after which accessory.get() would
        // give null. The view has no parent here, so whoever receives the parts has to take charge
        // of it.
        auto *view = new SavePanelOptions(accessory.get(), store.data());
        return SavePanelAccessoryParts{std::move(accessory), view};
    });
}
