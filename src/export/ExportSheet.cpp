/*
 * Builds the sheet's cards and footer, then keeps their controls in step with an ExportState. A
 * user's edit goes to one of the state's setters, the state announces the change, and showState()
 * rereads the options into the controls, with check box and menu signals blocked so that showing a
 * value is not taken for an edit. The size estimate comes by its own signal and touches just the
 * footer. The builders must run before tint() and showState(), which use the controls without null
 * checks. The sheet holds the state weakly and does nothing with it once it is gone.
 */
#include "export/ExportSheet.h"

#include "controls/NumberField.h"
#include "controls/ValueSlider.h"
#include "export/ColorWell.h"
#include "export/ExportState.h"
#include "panels/InfoCard.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "platform/Rounding.h"
#include "platform/codec/MetadataPolicy.h"
#include "platform/codec/PictureType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The cards: 12 of padding, 8 between their items.
constexpr int cardPadding = 12;
// This is also the gap InfoCard is given between its items; cardPadding enters the row width below
// twice, once for each side.
constexpr int cardSpacing = 8;
// What a card's row may be wide: the sheet less its padding and the card's.
constexpr int rowWidth = ExportSheet::width - 2 * ExportSheet::padding - 2 * cardPadding;

// Controls made as children of the card inherit its 12 point font unless they set their own, as
// the labels with monospaced digits do.
InfoCard *card(const QString &title, QWidget *parent)
{
    auto *made = new InfoCard(title, parent, cardPadding, cardSpacing);
    made->setFont(uiFont(12));
    return made;
}

// Decides whether the quality row shows: JPEG and HEIC have it, and for other types the quality
// stays in the options unseen.
bool isLossy(const QString &type)
{
    return type == PictureType::jpeg() || type == PictureType::heic();
}

// Types that can take all the frames. For a picture with several frames this chooses between the
// check box and the note that one frame is exported.
bool isAnimated(const QString &type)
{
    return type == PictureType::gif() || type == PictureType::png() || type == PictureType::layerPackage();
}

// Works by exclusion, unlike the two tests above: a new type counts as holding transparency until
// it is named here, but as neither lossy nor animated until it is named there.
bool holdsTransparency(const QString &type)
{
    return type != PictureType::jpeg() && type != PictureType::bmp();
}

// A quality of 0.8 gives "80%"; a value that cannot be rounded shows as "0%".
QString percentText(double quality)
{
    return QString::number(Rounding::roundAway(quality * 100).value_or(0)) + QLatin1Char('%');
}

// A typed number as a side or percentage: whole, and far inside int so the state's clamp
// decides.
int typedInt(double value)
{
    // The limit of 1e9 fits in an int, whose top is 2147483647, so the conversion cannot overflow.
    // A typed 3000000000000 becomes 1000000000, which the state then cuts to its largest side.
    return int(std::clamp(std::round(value), -1e9, 1e9));
}

// Plain text keeps Qt from reading a string that looks like markup as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A note that wraps within a card's row.
QLabel *noteLabel(QWidget *parent)
{
    QLabel *label = plainLabel(QString(), parent);
    label->setWordWrap(true);
    // A wrapped label's height depends on its width, so both limits are set to the same value: 430
    // - 2 * 20 - 2 * 12 = 366.
    label->setMaximumWidth(rowWidth);
    label->setMinimumWidth(rowWidth);
    return label;
}

// Returns the row and hands its layout back through the pointer, since callers need both: the
// layout to add items, the widget to show or hide the row as a whole. A negative spacing leaves
// the style's own in place.
QWidget *rowWidget(QWidget *parent, QHBoxLayout **layout, int spacing = -1)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        line->setSpacing(spacing);
    *layout = line;
    return row;
}

// Whether the visibility changed.
bool setVisibleIfChanged(QWidget *widget, bool visible)
{
    // isVisibleTo() asks about the widget's own setting as far as its parent. isVisible() would be
    // false for everything while the window is still closed, and the first showState() would then
    // misjudge what has to change.
    if (widget->isVisibleTo(widget->parentWidget()) == visible)
        return false;
    widget->setVisible(visible);
    return true;
}

void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void selectData(QComboBox *menu, const QVariant &data)
{
    const int index = menu->findData(data);
    // A value the menu does not list gives -1, and the menu keeps its present choice.
    if (index >= 0 && index != menu->currentIndex()) {
        const QSignalBlocker quiet(menu);  // showing the state is no choice of the user's
        menu->setCurrentIndex(index);
    }
}

} // namespace

ExportSheet::ExportSheet(ExportState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setFixedWidth(width);
    setFont(uiFont(12));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    // Without the alignment the layout could stretch the cards when the sheet is given more room
    // than they need.
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_title = plainLabel(QStringLiteral("Export / Convert"), this);
    m_title->setFont(uiFont(17, QFont::Bold));
    column->addWidget(m_title);

    InfoCard *format = card(QStringLiteral("Format"), this);
    InfoCard *size = card(QStringLiteral("Size"), this);
    InfoCard *transparency = card(QStringLiteral("Transparency"), this);
    InfoCard *metadata = card(QStringLiteral("Metadata"), this);
    buildFormatCard(format);
    buildSizeCard(size);
    buildTransparencyCard(transparency);
    buildMetadataCard(metadata);
    for (InfoCard *made : {format, size, transparency, metadata})
        column->addWidget(made);
    buildFooter();

    if (m_state) {
        // Options and the ratio switch both lead to a full showState(), because one choice can
        // affect several cards: a new type alters the quality, frames, transparency and metadata
        // rows.
        connect(m_state, &ExportState::optionsChanged, this, &ExportSheet::showState);
        connect(m_state, &ExportState::keepRatioChanged, this, &ExportSheet::showState);
        connect(m_state, &ExportState::estimatedChanged, this, &ExportSheet::showEstimate);
    }
    tint();
    showState();
    showEstimate();
}

// ---- Building --------------------------------------------------------------------------------

void ExportSheet::buildFormatCard(InfoCard *card)
{
    m_types = new QComboBox(card);
    // Menus, check boxes and buttons here refuse the focus. A number field being typed in
    // therefore keeps it while they are clicked, and exportNow() can still find that field and
    // commit it.
    m_types->setFocusPolicy(Qt::NoFocus);
    // The title is for the user and the item's data carries the type itself, which is what
    // selectData() looks up and what goes to the state.
    for (const QString &type : flatWritableTypes())
        m_types->addItem(typeTitle(type), type);
    m_types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    card->lines()->addWidget(m_types, 0, Qt::AlignLeft);
    // activated is sent for a user's choice alone, not for setCurrentIndex(), so a menu updated by
    // showState() does not write back.
    connect(m_types, &QComboBox::activated, this, [this](int index) {
        if (m_state)
            m_state->setType(m_types->itemData(index).toString());
    });

    QHBoxLayout *line = nullptr;
    m_qualityRow = rowWidget(card, &line);
    line->addWidget(plainLabel(QStringLiteral("Quality"), m_qualityRow));
    m_quality = new ValueSlider(0.1, 1, m_qualityRow);
    m_quality->setShownValue([](double quality) { return std::round(quality * 100); });  // the per cent shown
    line->addWidget(m_quality, 1);
    m_qualityText = plainLabel(QString(), m_qualityRow);
    m_qualityText->setFont(monospacedDigitFont(12));
    // A fixed width keeps the slider beside it from changing length as the text goes from "99%" to
    // "100%".
    m_qualityText->setFixedWidth(40);
    m_qualityText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_qualityText);
    card->lines()->addWidget(m_qualityRow);
    connect(m_quality, &ValueSlider::valueEdited, this, [this](double quality) {
        if (m_state)
            m_state->setQuality(quality);
    });

    m_frames = new QCheckBox(card);
    m_frames->setFocusPolicy(Qt::NoFocus);
    card->lines()->addWidget(m_frames);
    // toggled is also sent when code calls setChecked(), which is why showState() blocks this
    // box's signals first.
    connect(m_frames, &QCheckBox::toggled, this, [this](bool on) {
        if (m_state)
            m_state->setAllFrames(on);
    });
    m_framesNote = noteLabel(card);
    // Labels in this list get the fainter colour from tint(); one left out keeps the normal text
    // colour.
    m_secondaryLabels.append(m_framesNote);
    card->lines()->addWidget(m_framesNote);
}

void ExportSheet::buildSizeCard(InfoCard *card)
{
    QHBoxLayout *line = nullptr;
    QWidget *sides = rowWidget(card, &line, 6);
    // The fields' functions capture this weak copy by value and not the sheet. With the state gone
    // they read 0 and write nothing.
    const QPointer<ExportState> state = m_state;
    // The field pulls its number from the state on refresh() and pushes a typed one through the
    // setter. With proportions kept, a new width also changes the height, and the signal that
    // follows makes showState() refresh all three fields.
    m_width = new NumberField([state] { return state ? double(state->shownWidth()) : 0.0; },
                              [state](double value) {
                                  if (state)
                                      state->setWidth(typedInt(value));
                              },
                              64, sides);
    m_height = new NumberField([state] { return state ? double(state->shownHeight()) : 0.0; },
                               [state](double value) {
                                   if (state)
                                       state->setHeight(typedInt(value));
                               },
                               64, sides);
    m_percent = new NumberField([state] { return state ? double(state->percent()) : 0.0; },
                                [state](double value) {
                                    if (state)
                                        state->setPercent(typedInt(value));
                                },
                                48, sides);
    QLabel *px = plainLabel(QStringLiteral("px"), sides);
    QLabel *percentSign = plainLabel(QStringLiteral("%"), sides);
    m_secondaryLabels << px << percentSign;
    line->addWidget(m_width);
    line->addWidget(plainLabel(QStringLiteral("×"), sides));
    line->addWidget(m_height);
    line->addWidget(px);
    line->addStretch(1);
    line->addWidget(m_percent);
    line->addWidget(percentSign);

    m_scale = new QToolButton(sides);
    m_scale->setText(QStringLiteral("Scale"));
    m_scale->setFixedWidth(72);
    m_scale->setAutoRaise(true);
    m_scale->setFocusPolicy(Qt::NoFocus);
    m_scale->setPopupMode(QToolButton::InstantPopup);
    m_scale->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(m_scale);
    // The percentages are of the original picture, not of the size now shown, so choosing 50%
    // twice on a picture 4000 wide gives 2000 both times.
    for (int percent : {25, 50, 75, 100, 150, 200, 400}) {
        QAction *item = menu->addAction(QString::number(percent) + QLatin1Char('%'));
        connect(item, &QAction::triggered, this, [this, percent] {
            if (m_state)
                m_state->setPercent(percent);
        });
    }
    m_scale->setMenu(menu);
    line->addWidget(m_scale);
    card->lines()->addWidget(sides);

    // From here line points to the layout of this second row; the sides row already has all its
    // items.
    QWidget *options = rowWidget(card, &line);
    m_keepRatio = new QCheckBox(QStringLiteral("Keep proportions"), options);
    m_keepRatio->setFocusPolicy(Qt::NoFocus);
    line->addWidget(m_keepRatio);
    line->addStretch(1);
    m_smooth = new QComboBox(options);
    m_smooth->setFocusPolicy(Qt::NoFocus);
    // The item data is the bool itself, so the entries may be reordered or renamed without
    // touching the code that reads or selects them.
    m_smooth->addItem(QStringLiteral("Smooth"), true);
    m_smooth->addItem(QStringLiteral("Hard pixels"), false);
    m_smooth->setFixedWidth(120);
    m_smooth->setToolTip(QStringLiteral("Smooth suits photos. Hard pixels keeps pixel art crisp."));
    line->addWidget(m_smooth);
    card->lines()->addWidget(options);
    connect(m_keepRatio, &QCheckBox::toggled, this, [this](bool on) {
        if (m_state)
            m_state->setKeepRatio(on);
    });
    connect(m_smooth, &QComboBox::activated, this, [this](int index) {
        if (m_state)
            m_state->setSmooth(m_smooth->itemData(index).toBool());
    });
}

void ExportSheet::buildTransparencyCard(InfoCard *card)
{
    m_transparent = new QCheckBox(QStringLiteral("Keep transparency"), card);
    m_transparent->setFocusPolicy(Qt::NoFocus);
    card->lines()->addWidget(m_transparent);
    connect(m_transparent, &QCheckBox::toggled, this, [this](bool on) {
        if (m_state)
            m_state->setTransparent(on);
    });

    QHBoxLayout *line = nullptr;
    m_backgroundRow = rowWidget(card, &line);
    m_background = new ColorWell(m_backgroundRow);
    // The colour well reports through a plain callback, not a signal. Capturing the sheet is sound
    // because the well is one of its descendants and is destroyed with it. The state makes the
    // colour opaque before storing it.
    m_background->onChange = [this](const QColor &color) {
        if (m_state)
            m_state->setBackground(color);
    };
    line->addWidget(m_background);
    line->addWidget(plainLabel(QStringLiteral("See-through areas become"), m_backgroundRow));
    line->addStretch(1);
    card->lines()->addWidget(m_backgroundRow);
}

void ExportSheet::buildMetadataCard(InfoCard *card)
{
    m_metadata = new QComboBox(card);
    m_metadata->setFocusPolicy(Qt::NoFocus);
    // The raw value is stored as item data because the menu needs something it can compare;
    // showState() must look up the same raw value.
    for (MetadataPolicy policy : allCases<MetadataPolicy>())
        m_metadata->addItem(title(policy), rawValue(policy));
    m_metadata->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    card->lines()->addWidget(m_metadata, 0, Qt::AlignLeft);
    connect(m_metadata, &QComboBox::activated, this, [this](int index) {
        if (!m_state)
            return;
        // Turning the number back into a policy can fail, and then the state is left as it was.
        if (const std::optional<MetadataPolicy> policy = metadataPolicyFromRawValue(m_metadata->itemData(index).toInt()))
            m_state->setMetadata(*policy);
    });
    m_metadataNote = noteLabel(card);
    m_secondaryLabels.append(m_metadataNote);
    card->lines()->addWidget(m_metadataNote);
}

void ExportSheet::buildFooter()
{
    QHBoxLayout *line = nullptr;
    QWidget *footer = rowWidget(this, &line);
    m_footer = plainLabel(QString(), footer);
    m_footer->setFont(monospacedDigitFont(12));
    m_secondaryLabels.append(m_footer);
    line->addWidget(m_footer);
    line->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_export = new QPushButton(QStringLiteral("Export…"), footer);
    for (QPushButton *button : {m_cancel, m_export}) {
        button->setFocusPolicy(Qt::NoFocus);
        // Push buttons in a dialog are auto-default unless told otherwise, and could then take
        // over the default role from Export….
        button->setAutoDefault(false);
        line->addWidget(button);
    }
    m_export->setDefault(true);
    // layout() is the column made in the constructor, so this must run after it is set, and after
    // the cards are added for the footer to come last.
    layout()->addWidget(footer);
    connect(m_cancel, &QPushButton::clicked, this, &ExportSheet::cancel);
    connect(m_export, &QPushButton::clicked, this, &ExportSheet::exportNow);

    // The fields keep the keyboard focus, so the default and cancel keys are the window's.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        // With window context the keys work wherever the focus is in this window. A second
        // shortcut for the same key in the window would make it ambiguous, and activated would
        // then not be sent for either.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_export->isEnabled())
                exportNow();
        });
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_cancel->isEnabled())
            cancel();
    });
}

// ---- Buttons ---------------------------------------------------------------------------------

void ExportSheet::cancel()
{
    if (onCancel)
        onCancel();
}

void ExportSheet::exportNow()
{
    // The window's Return never reaches the field being typed in: commit it here.
    if (auto *field = qobject_cast<NumberField *>(window()->focusWidget()); field && isAncestorOf(field))
        field->commit();
    // The options are read after the commit above, so they include the size just typed. Without a
    // state or a callback the export is dropped quietly.
    if (m_state && onExport)
        onExport(m_state->options());
}

// ---- Showing the state -----------------------------------------------------------------------

void ExportSheet::showState()
{
    if (!m_state)
        return;
    const ExportOptions &options = m_state->options();
    const QString &type = options.type;
    // Gathers whether any row appeared or went. It is joined with |= because that still runs each
    // call; || would skip the later visibility changes once one had returned true.
    bool reflow = false;

    selectData(m_types, type);
    reflow |= setVisibleIfChanged(m_qualityRow, isLossy(type));
    m_quality->setDoubleValue(options.quality);
    setTextIfChanged(m_qualityText, percentText(options.quality));

    // With 12 frames, GIF shows the box "All 12 frames (animation)" and JPEG shows the note
    // instead. With a single frame both stay hidden.
    const bool severalFrames = m_state->frameCount() >= 2;
    reflow |= setVisibleIfChanged(m_frames, severalFrames && isAnimated(type));
    reflow |= setVisibleIfChanged(m_framesNote, severalFrames && !isAnimated(type));
    const QString framesText =
        QStringLiteral("All ") + QString::number(m_state->frameCount()) + QStringLiteral(" frames (animation)");
    if (m_frames->text() != framesText)
        m_frames->setText(framesText);
    {
        // Without the blocker, setChecked() would send toggled and write the value straight back
        // to the state; the same holds for the two boxes below.
        const QSignalBlocker quiet(m_frames);
        m_frames->setChecked(options.allFrames);
    }
    setTextIfChanged(m_framesNote, typeTitle(type) + QStringLiteral(" holds one picture: the current frame is exported."));

    for (NumberField *field : {m_width, m_height, m_percent})
        field->refresh();
    {
        const QSignalBlocker quiet(m_keepRatio);
        m_keepRatio->setChecked(m_state->keepRatio());
    }
    selectData(m_smooth, options.smooth);

    const bool canKeep = holdsTransparency(type);
    reflow |= setVisibleIfChanged(m_transparent, canKeep);
    {
        const QSignalBlocker quiet(m_transparent);
        m_transparent->setChecked(options.transparent);
    }
    // The fill colour matters when transparency is turned off or the type cannot hold it. PNG with
    // the box ticked hides this row, PNG unticked shows it, and JPEG shows it whatever the option
    // says. The sheet leaves the option itself alone, so the tick is back when a type that can
    // hold transparency is chosen again.
    reflow |= setVisibleIfChanged(m_backgroundRow, !options.transparent || !canKeep);
    m_background->setColor(options.background);

    const bool bmp = type == PictureType::bmp();
    reflow |= setVisibleIfChanged(m_metadata, !bmp && m_state->hasMetadata());
    selectData(m_metadata, rawValue(options.metadata));
    // This condition is the exact opposite of the menu's, so one of the two shows and never both.
    // For BMP the text names the format even when the picture has no metadata either.
    reflow |= setVisibleIfChanged(m_metadataNote, bmp || !m_state->hasMetadata());
    setTextIfChanged(m_metadataNote, bmp ? typeTitle(type) + QStringLiteral(" can't store metadata.")
                                         : QStringLiteral("This picture has no metadata."));
    if (reflow) {
        // Hiding a row marks only its card's outer layout dirty; the rows' own layout would
        // keep its old size hint, and the window (sized by the sheet) the old height.
        for (InfoCard *shown : findChildren<InfoCard *>(Qt::FindDirectChildrenOnly)) {
            shown->lines()->invalidate();
            shown->updateGeometry();
        }
        updateGeometry();
    }
}

void ExportSheet::showEstimate()
{
    if (m_state)
        setTextIfChanged(m_footer, QStringLiteral("About ") + m_state->estimated());
}

// ---- Look ------------------------------------------------------------------------------------

void ExportSheet::tint()
{
    // The window colour behind everything, the accent as the controls' highlight, and the
    // secondary texts fainter, all following the light or dark palette.
    m_tinting = true;
    QPalette tinted = palette();
    const QColor accent = Palette::accent.resolve(tinted);
    // Each palette is set only if its colour differs, since setPalette() sends change events down
    // to the children.
    if (tinted.color(QPalette::Highlight) != accent) {
        tinted.setColor(QPalette::Highlight, accent);
        setPalette(tinted);
    }
    // The check boxes draw their marks in the text colour.
    for (QCheckBox *box : {m_frames, m_keepRatio, m_transparent}) {
        QPalette marks = box->palette();
        if (marks.color(QPalette::Active, QPalette::Text) != accent) {
            // Both groups get the accent so that the marks keep it when the window loses the
            // focus. As they are set together, testing the active one is enough. The disabled
            // group keeps its own colour.
            marks.setColor(QPalette::Active, QPalette::Text, accent);
            marks.setColor(QPalette::Inactive, QPalette::Text, accent);
            box->setPalette(marks);
        }
    }
    const QColor secondary = secondaryLabel(palette());
    for (QLabel *label : std::as_const(m_secondaryLabels)) {
        QPalette colours = label->palette();
        if (colours.color(QPalette::WindowText) != secondary) {
            colours.setColor(QPalette::WindowText, secondary);
            label->setPalette(colours);
        }
    }
    m_tinting = false;
}

void ExportSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // setPalette() inside tint() sends this same event back before it returns. The flag stops
    // tint() from being entered again halfway through.
    if (event->type() == QEvent::PaletteChange && !m_tinting)
        tint();
}

void ExportSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(palette()));
}
