/*
 * Builds the controls for tuning one adjustment and turns edits into calls of the adjust closure.
 * The kind lives in the status and the scope in the shared settings, and both come back to the
 * card through signals; the slider values live only in the card. A slider edit stores the value,
 * refreshes texts and buttons and previews. A different kind replaces the values, rebuilds the
 * rows and previews. The slider rows are built from the values, so the values must be set first.
 */
#include "panels/AdjustCard.h"

#include "controls/SegmentedControl.h"
#include "controls/ValueSlider.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/SecondaryLabel.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"
#include "platform/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Entries store their kind as an int under this role. Headers store nothing there, so an invalid
// variant tells a header from an entry.
constexpr int kindRole = Qt::UserRole + 1;
constexpr int titleWidth = 70;
constexpr int valueWidth = 44;

// Headers and entries in the order of the kinds; the headers cannot be chosen.
QStandardItemModel *kindModel(QObject *parent)
{
    auto *model = new QStandardItemModel(parent);
    QString lastHeading;
    for (Adjustment::Kind kind : allCases<Adjustment::Kind>()) {
        // A header is added where the heading differs from that of the kind before, so kinds under
        // one heading must follow each other in the enumeration, or the heading would appear
        // twice.
        if (heading(kind) != lastHeading) {
            lastHeading = heading(kind);
            auto *header = new QStandardItem(lastHeading);
            header->setFlags(Qt::NoItemFlags);
            QFont font = header->font();
            font.setWeight(QFont::DemiBold);
            header->setFont(font);
            model->appendRow(header);
        }
        auto *entry = new QStandardItem(title(kind));
        entry->setData(int(kind), kindRole);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        model->appendRow(entry);
    }
    return model;
}

QPushButton *cardButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // Without this, a click on the button would move the keyboard focus to it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

AdjustCard::AdjustCard(EditorStatus &status, CanvasModel &model, ToolSettings &settings,
                       EditorActions::AdjustAction adjust, QWidget *parent)
    : QWidget(parent),
      m_status(status),
      m_model(model),
      m_settings(settings),
      m_adjust(std::move(adjust)),
      m_kind(status.filterKind())
{
    setFixedWidth(cardWidth);
    // Mouse events the card does not handle stop here instead of passing on to the parent widget.
    setAttribute(Qt::WA_NoMousePropagation);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    // An alpha of 51 out of 255 is black at 20 percent.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);

    // 1. The kind.
    m_kindPicker = new QComboBox(this);
    m_kindPicker->setModel(kindModel(m_kindPicker));
    m_kindPicker->setFixedWidth(200);
    m_kindPicker->setFocusPolicy(Qt::NoFocus);
    m_kindPicker->setAccessibleName(QStringLiteral("Kind"));
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(m_kindPicker);
    kindRow->addStretch(1);
    column->addLayout(kindRow);
    // The activated signal comes only from a user's choice, so the setCurrentIndex call in
    // rebuildSliders does not return here. The choice goes to the status first, and the status
    // signal then leads to kindChanged.
    connect(m_kindPicker, &QComboBox::activated, this, [this](int row) {
        const QVariant kind = m_kindPicker->itemData(row, kindRole);
        if (kind.isValid())
            m_status.setFilterKind(Adjustment::Kind(kind.toInt()));
    });

    // 2. The sliders, 3. or the note.
    m_sliderRows = new QVBoxLayout;
    m_sliderRows->setSpacing(8);
    column->addLayout(m_sliderRows);
    m_note = new SecondaryLabel(QStringLiteral("No settings: Apply changes it."), this);
    column->addWidget(m_note);

    // 4. The scope.
    auto *scopeRow = new QHBoxLayout;
    auto *change = new QLabel(QStringLiteral("Change"), this);
    change->setFixedWidth(titleWidth);
    scopeRow->addWidget(change);
    m_scope = new SegmentedControl({QStringLiteral("This Layer"), QStringLiteral("All Layers")}, 200, this);
    scopeRow->addWidget(m_scope);
    scopeRow->addStretch(1);
    column->addLayout(scopeRow);
    // Index 1 stands for all layers, the same mapping that followSettings uses the other way
    // round.
    connect(m_scope, &SegmentedControl::indexChosen, this,
            [this](int index) { m_settings.setFilterAllLayers(index == 1); });

    // 5. The selection.
    m_selectionBox = new QCheckBox(QStringLiteral("Only inside the selection"), this);
    m_selectionBox->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_selectionBox);
    // The clicked signal is not sent by setChecked, so followSettings can update the box without
    // writing back to the settings.
    connect(m_selectionBox, &QCheckBox::clicked, this, [this](bool on) { m_settings.setFilterInSelection(on); });

    // 6. The buttons.
    auto *buttons = new QHBoxLayout;
    m_reset = cardButton(QStringLiteral("Reset"), this);
    m_cancel = cardButton(QStringLiteral("Cancel"), this);
    m_apply = cardButton(QStringLiteral("Apply"), this);
    m_apply->setDefault(true);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    connect(m_reset, &QPushButton::clicked, this, &AdjustCard::reset);
    connect(m_cancel, &QPushButton::clicked, this, &AdjustCard::cancel);
    connect(m_apply, &QPushButton::clicked, this, &AdjustCard::applyNow);

    // The canvas keeps the keyboard focus while the card is open, so the default and cancel
    // keys are the window's shortcuts; a card on a hidden tab is not visible and does not answer.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt counts the main Return key and the keypad's Enter as two keys, so each needs its own
        // shortcut.
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        // The shortcut does not go through the button, so its enabled state must be checked here;
        // otherwise the key would apply an adjustment that has no effect.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_apply->isEnabled())
                applyNow();
        });
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &AdjustCard::cancel);

    // Every assignment of the kind is announced; only a different kind starts afresh.
    connect(&m_status, &EditorStatus::filterKindChanged, this, [this] {
        if (m_status.filterKind() != m_kind)
            kindChanged();
    });
    connect(&m_model, &CanvasModel::layersRevisionChanged, this, &AdjustCard::followModel);
    // The scope settings are shared by every window: a change made in another card must show
    // in this preview too, as Apply would use it.
    connect(&m_settings, &ToolSettings::filterAllLayersChanged, this, [this] {
        followSettings();
        preview();
    });
    connect(&m_settings, &ToolSettings::filterInSelectionChanged, this, [this] {
        followSettings();
        preview();
    });

    // Shown: the kind's initial values, previewed once.
    m_values = initialValues(m_kind);
    // This needs m_values filled, as it builds rows only when there is one value for each setting.
    rebuildSliders();
    followModel();
    followSettings();
    preview();
}

Adjustment AdjustCard::currentAdjustment() const
{
    Adjustment adjustment;
    // The kind is read from the status, as m_kind lags behind it until kindChanged has run.
    adjustment.kind = m_status.filterKind();
    // The values may still belong to the previous kind. Three values left over for a kind with one
    // setting do not fit, so that kind's initial values are used instead.
    adjustment.values = m_values.size() == std::size_t(params(adjustment.kind).size()) ? m_values : initialValues(adjustment.kind);
    adjustment.allLayers = m_settings.filterAllLayers();
    adjustment.inSelection = m_settings.filterInSelection();
    return adjustment;
}

QString AdjustCard::valueText(double value, const QString &unit)
{
    // When the rounding gives no result the text shows 0. The unit follows without a space: 6.0
    // with "px" becomes "6px".
    return QString::number(Rounding::roundAway(value, INT64_MIN, INT64_MAX).value_or(0)) + unit;
}

void AdjustCard::kindChanged()
{
    // The kind must change first: the initial values are looked up by it, and rebuildSliders takes
    // both the picker row and the settings from it.
    m_kind = m_status.filterKind();
    m_values = initialValues(m_kind);
    rebuildSliders();
    preview();
}

void AdjustCard::rebuildSliders()
{
    // Deleting a row also deletes its slider and labels, so the lists must be cleared with it or
    // they would keep dangling pointers. The deletion is immediate, so this must not run inside a
    // signal of one of these sliders.
    for (QWidget *row : std::as_const(m_rowWidgets))
        delete row;
    m_rowWidgets.clear();
    m_sliders.clear();
    m_valueLabels.clear();
    m_sliderTitles.clear();

    // The kind can change without the picker, so its row is looked up. Headers take up rows too:
    // with a header in row 0, the first kind is in row 1.
    for (int row = 0; row < m_kindPicker->count(); ++row) {
        if (m_kindPicker->itemData(row, kindRole) == QVariant(int(m_kind))) {
            m_kindPicker->setCurrentIndex(row);
            break;
        }
    }

    const QList<Adjustment::Param> &kindParams = params(m_kind);
    // With any other number of values no rows are built, which keeps the indexing of m_values
    // below within range.
    if (m_values.size() == std::size_t(kindParams.size())) {
        for (int index = 0; index < int(kindParams.size()); ++index) {
            const Adjustment::Param &param = kindParams[index];
            auto *row = new QWidget(this);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *name = new QLabel(param.title, row);
            name->setFixedWidth(titleWidth);
            auto *slider = new ValueSlider(param.lower, param.upper, row);
            slider->setAccessibleName(param.title);
            slider->setDoubleValue(m_values[std::size_t(index)]);
            auto *value = new QLabel(row);
            // A font sized in points reports a pixel size of -1, and 13 is used then.
            value->setFont(monospacedDigitFont(font().pixelSize() > 0 ? font().pixelSize() : 13));
            value->setFixedWidth(valueWidth);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(name);
            line->addWidget(slider, 1);
            line->addWidget(value);
            m_sliderRows->addWidget(row);
            // The slider got its value before this connection, so setting it up cannot reach
            // writeSlider. The captured index stays right because a different kind builds new
            // rows.
            connect(slider, &ValueSlider::valueEdited, this, [this, index](double v) { writeSlider(index, v); });
            m_rowWidgets.append(row);
            m_sliders.append(slider);
            m_valueLabels.append(value);
            m_sliderTitles.append(name);
        }
    }
    m_note->setVisible(kindParams.isEmpty());
    refreshValueTexts();
    refreshButtons();
    // The width is fixed but the height depends on the number of rows. The resulting resize event
    // makes AdjustCardHolder place the card again.
    adjustSize();
}

void AdjustCard::writeSlider(int index, double value)
{
    if (index < 0 || std::size_t(index) >= m_values.size())
        return;
    // The rounded number is stored, so the preview and Apply use the same whole value that the
    // label shows.
    m_values[std::size_t(index)] = double(Rounding::roundAway(value, INT64_MIN, INT64_MAX).value_or(0));
    refreshValueTexts();
    refreshButtons();
    preview();
}

void AdjustCard::reset()
{
    m_values = initialValues(m_kind);
    // Rows exist only when the values matched the settings, so each slider has a value at its
    // index. The kind and the scope settings are left as they are.
    for (int index = 0; index < m_sliders.size(); ++index)
        m_sliders[index]->setDoubleValue(m_values[std::size_t(index)]);
    refreshValueTexts();
    refreshButtons();
    preview();
}

void AdjustCard::preview()
{
    // A change of the shared settings gets here without passing through writeSlider or reset, so
    // the buttons are refreshed here too.
    refreshButtons();
    // False marks a preview that leaves adjusting open; cancel and applyNow pass true to finish.
    if (m_adjust)
        m_adjust(currentAdjustment(), false);
}

void AdjustCard::cancel()
{
    if (m_adjust)
        m_adjust(std::nullopt, true);
}

void AdjustCard::applyNow()
{
    if (m_adjust)
        m_adjust(currentAdjustment(), true);
}

void AdjustCard::followModel()
{
    // Both change with the layers revision: every selection and layer-count change bumps it.
    const bool severalLayers = m_model.layers.size() >= 2;
    // One layer disables the control and two enable it. The stored setting is not touched, so the
    // earlier choice still stands when a second layer is added.
    if (m_scope->isEnabled() != severalLayers)
        m_scope->setEnabled(severalLayers);
    const bool hasSelection = m_model.selection.has_value();
    if (m_selectionBox->isVisibleTo(this) != hasSelection) {
        m_selectionBox->setVisible(hasSelection);
        adjustSize();
    }
}

void AdjustCard::followSettings()
{
    const int scope = m_settings.filterAllLayers() ? 1 : 0;
    // Only a control that differs from the settings is written, so a change that began in this
    // card does not set its control a second time.
    if (m_scope->currentIndex() != scope)
        m_scope->setCurrentIndex(scope);
    if (m_selectionBox->isChecked() != m_settings.filterInSelection())
        m_selectionBox->setChecked(m_settings.filterInSelection());
}

void AdjustCard::refreshButtons()
{
    // Reset depends on the values alone, Apply on the whole adjustment. A kind whose initial
    // values already have an effect therefore starts with Apply enabled and Reset disabled.
    const bool atStart = m_values == initialValues(m_status.filterKind());
    m_reset->setEnabled(!atStart);
    m_apply->setEnabled(!currentAdjustment().hasNoEffect());
}

void AdjustCard::refreshValueTexts()
{
    const QList<Adjustment::Param> &kindParams = params(m_kind);
    // Labels, values and settings share one order, so a single index fits all three.
    for (int index = 0; index < m_valueLabels.size() && index < kindParams.size(); ++index) {
        const QString text = valueText(m_values[std::size_t(index)], kindParams[index].unit);
        if (m_valueLabels[index]->text() != text)
            m_valueLabels[index]->setText(text);
    }
}

void AdjustCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), radius, palette());
}
