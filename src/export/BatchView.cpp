/*
 * Builds the Batch Convert view and keeps its controls in step with a BatchConverter. An edit goes
 * to the converter, whose change signals call the show methods, and these set the controls from
 * the stored values. During a run the counts and problem lines are gathered and shown by a timer,
 * while the start and the end show at once. The cards sit in a scroll area whose height
 * fitToScreen holds within the screen. build has to run first, since the other methods use the
 * controls and layouts it makes.
 */
#include "export/BatchView.h"

#include "controls/NumberField.h"
#include "controls/ValueSlider.h"
#include "documents/OpenPanel.h"
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "export/BatchSection.h"
#include "export/ColorWell.h"
#include "panels/ElidedLabel.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "platform/Rounding.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowGeometry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int padding = 20;
constexpr int stackSpacing = 14;
constexpr int rowSpacing = 8;
// A longer list of problems scrolls inside its own box.
constexpr int problemsMaxHeight = 80;

const QString noPanelMessage = QStringLiteral("The system could not show the window for choosing files.");
const QString noPanelInformative = QStringLiteral("If this keeps happening, restarting the computer may help.");

QString metadataTitle(MetadataPolicy policy)
{
    switch (policy) {
    case MetadataPolicy::keep: return QStringLiteral("Keep all");
    case MetadataPolicy::removeLocation: return QStringLiteral("Remove location only");
    case MetadataPolicy::strip: return QStringLiteral("Strip everything");
    }
    // The switch has no default, so a compiler can warn when a policy is added without a title;
    // this return serves a value outside the enum.
    return {};
}

// A button made here takes no focus, so clicking it leaves the focus in a number field, which
// convert relies on. With autoDefault off, Return is left to the view's own shortcuts.
QPushButton *makeButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout *makeRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    return row;
}

// An open panel; without one, the alert that says so, and none.
std::unique_ptr<OpenPanel> openPanelOrAlert()
{
    std::unique_ptr<OpenPanel> panel = makeOpenPanel();
    if (!panel)
        runAlert(noPanelMessage, noPanelInformative, {QStringLiteral("OK")});
    return panel;
}

bool isType(const ExportOptions &options, const QString &type)
{
    return options.type == type;
}

} // namespace

BatchView::BatchView(std::shared_ptr<BatchConverter> batch, std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_batch(std::move(batch)), m_close(std::move(close))
{
    setFont(uiFont(12));
    setFixedWidth(460);
    // Everything below uses what this makes. showProblems loads the lines the converter already
    // has, as later updates just append new ones.
    build();
    applyColours();
    connectConverter();
    showList();
    showFormat();
    showSizing();
    showProblems();
    showProgress();
    showFooter();
}

BatchView::~BatchView() = default;

void BatchView::build()
{
    Controls &c = m_controls;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->setSpacing(stackSpacing);
    m_outer = outer;

    // Everything above the footer scrolls, so on a small screen the window stays inside it
    // with its buttons in view.
    c.scroll = new QScrollArea(this);
    c.scroll->setFrameShape(QFrame::NoFrame);
    c.scroll->setWidgetResizable(true);
    c.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(c.scroll);
    content->setAutoFillBackground(false);
    c.scroll->viewport()->setAutoFillBackground(false);
    auto *root = new QVBoxLayout(content);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(stackSpacing);
    c.scroll->setWidget(content);
    // The content's layout requests tell eventFilter that its height may have changed.
    content->installEventFilter(this);
    outer->addWidget(c.scroll);
    QScrollBar *scrollBar = c.scroll->verticalScrollBar();
    // The range grows when the layout settles, which can be after showProgress has moved the bar,
    // so the end is followed here as well.
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this, scrollBar](int, int maximum) {
        if (m_followEnd)
            scrollBar->setValue(maximum);
    });
    // This signal comes with the user's own scrolling and not with setValue, so following the end
    // doesn't count as the user moving. Scrolling back to the very end turns the following on
    // again.
    connect(scrollBar, &QScrollBar::actionTriggered, this, [this, scrollBar] {
        // The action's value lands after this signal.
        QTimer::singleShot(0, this, [this, scrollBar] { m_followEnd = scrollBar->value() == scrollBar->maximum(); });
    });

    auto *title = new QLabel(QStringLiteral("Batch Convert"), content);
    title->setFont(uiFont(17, QFont::Bold));
    root->addWidget(title);

    // One parent for the cards, so showProgress can disable them together during a run while the
    // progress below stays live.
    c.sections = new QWidget(content);
    auto *sections = new QVBoxLayout(c.sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(stackSpacing);
    root->addWidget(c.sections);

    // Pictures
    QHBoxLayout *pictures = makeRow();
    c.count = new QLabel(c.sections);
    c.choose = makeButton(QStringLiteral("Choose…"), c.sections);
    pictures->addWidget(c.count);
    pictures->addStretch(1);
    pictures->addWidget(c.choose);
    sections->addWidget(new BatchSection(QStringLiteral("Pictures"), pictures, c.sections));
    connect(c.choose, &QPushButton::clicked, this, &BatchView::chooseInputs);

    // Format
    auto *format = new QVBoxLayout;
    format->setSpacing(rowSpacing);
    QHBoxLayout *typeRow = makeRow();
    c.type = new QComboBox(c.sections);
    c.type->setFocusPolicy(Qt::NoFocus);
    // Each entry carries its type as item data. The handler below reads it back and showFormat
    // finds the row by it, so neither depends on the title or the position.
    for (const QString &type : flatWritableTypes())
        c.type->addItem(typeTitle(type), type);
    c.type->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    c.qualityTitle = new QLabel(QStringLiteral("Quality"), c.sections);
    c.quality = new ValueSlider(0.1, 1, c.sections);
    // The slider works on the stored scale of 0.1 to 1, so a quality of 0.85 is shown as 85.
    c.quality->setShownValue([](double quality) { return std::round(quality * 100); });  // the per cent shown
    c.quality->setAccessibleName(QStringLiteral("Quality"));
    c.qualityText = new QLabel(c.sections);
    c.qualityText->setFont(monospacedDigitFont(12));
    // A fixed width, with digits of equal width, keeps the slider from changing length between 10%
    // and 100%.
    c.qualityText->setFixedWidth(40);
    c.qualityText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    typeRow->addWidget(c.type);
    typeRow->addWidget(c.qualityTitle);
    typeRow->addWidget(c.quality, 1);
    typeRow->addWidget(c.qualityText);
    typeRow->addStretch(0);
    format->addLayout(typeRow);
    c.transparent = new QCheckBox(QStringLiteral("Keep transparency"), c.sections);
    c.transparent->setFocusPolicy(Qt::NoFocus);
    format->addWidget(c.transparent);
    // A widget around the label and the colour well, so showFormat can hide both at once.
    c.colorRow = new QWidget(c.sections);
    QHBoxLayout *colorRow = makeRow();
    c.colorRow->setLayout(colorRow);
    c.color = new ColorWell(c.colorRow);
    c.color->setAccessibleName(QStringLiteral("Colour of see-through areas"));
    colorRow->addWidget(new QLabel(QStringLiteral("See-through areas become"), c.colorRow));
    colorRow->addWidget(c.color);
    colorRow->addStretch(1);
    format->addWidget(c.colorRow);
    sections->addWidget(new BatchSection(QStringLiteral("Format"), format, c.sections));
    // activated comes with a choice by the user and not with setCurrentIndex, so showFormat can
    // set the box without writing the options back.
    connect(c.type, &QComboBox::activated, this, [this](int index) {
        const QString type = m_controls.type->itemData(index).toString();
        setOptions([&](ExportOptions &options) { options.type = type; });
    });
    connect(c.quality, &ValueSlider::valueEdited, this,
            [this](double value) { setOptions([&](ExportOptions &options) { options.quality = value; }); });
    connect(c.transparent, &QCheckBox::toggled, this,
            [this](bool on) { setOptions([&](ExportOptions &options) { options.transparent = on; }); });
    c.color->onChange = [this](const QColor &colour) {
        setOptions([&](ExportOptions &options) { options.background = colour; });
    };

    // Size
    QHBoxLayout *size = makeRow();
    c.sizing = new QComboBox(c.sections);
    c.sizing->setFocusPolicy(Qt::NoFocus);
    // The entries carry no data: their position in allCases is what the handler below and
    // showSizing use to map between entry and value, so the order must stay that of the list.
    for (BatchConverter::Sizing sizing : allCases<BatchConverter::Sizing>())
        c.sizing->addItem(rawValue(sizing));
    c.sizing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    BatchConverter *batch = m_batch.get();
    c.percent = new NumberField([batch] { return double(batch->percent()); },
                                [batch](double value) { batch->setPercent(qint64(value)); }, 56, c.sections);
    c.percent->setAccessibleName(QStringLiteral("Percent of the original size"));
    c.percentUnit = new QLabel(QStringLiteral("%"), c.sections);
    c.longest = new NumberField([batch] { return double(batch->longest()); },
                                [batch](double value) { batch->setLongest(qint64(value)); }, 64, c.sections);
    c.longest->setAccessibleName(QStringLiteral("Longest side in pixels"));
    // Whole numbers only; anything else shows the stored value again.
    for (NumberField *field : {c.percent, c.longest})
        field->setAccepts([](double value) { return value == std::trunc(value) && std::abs(value) < 1e15; });
    c.longestUnit = new QLabel(QStringLiteral("px"), c.sections);
    size->addWidget(c.sizing);
    size->addWidget(c.percent);
    size->addWidget(c.percentUnit);
    size->addWidget(c.longest);
    size->addWidget(c.longestUnit);
    size->addStretch(1);
    sections->addWidget(new BatchSection(QStringLiteral("Size"), size, c.sections));
    connect(c.sizing, &QComboBox::activated, this,
            [this](int index) { m_batch->setSizing(allCases<BatchConverter::Sizing>().value(index)); });

    // Metadata
    QHBoxLayout *metadata = makeRow();
    c.metadata = new QComboBox(c.sections);
    c.metadata->setFocusPolicy(Qt::NoFocus);
    for (MetadataPolicy policy : allCases<MetadataPolicy>())
        c.metadata->addItem(metadataTitle(policy));
    c.metadata->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    metadata->addWidget(c.metadata);
    metadata->addStretch(1);
    // Kept as a member because showFormat hides the whole card for BMP.
    c.metadataSection = new BatchSection(QStringLiteral("Metadata"), metadata, c.sections);
    sections->addWidget(c.metadataSection);
    connect(c.metadata, &QComboBox::activated, this, [this](int index) {
        const MetadataPolicy policy = allCases<MetadataPolicy>().value(index);
        setOptions([&](ExportOptions &options) { options.metadata = policy; });
    });

    // Save to
    QHBoxLayout *saveTo = makeRow();
    // The label lets the pointer through, so the tip stands on a holder of its own.
    auto *holder = new QWidget(c.sections);
    holder->setToolTip(QStringLiteral("Originals stay as they are. Files with the same name get a number."));
    // Ignored across, so a long path can't widen the row; it gets what the button leaves.
    holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    c.destination = new ElidedLabel(holder);
    // Cut at the start, so the end of the path, with the folder's own name, stays in view.
    c.destination->setElideMode(Qt::ElideLeft);
    holderLayout->addWidget(c.destination);
    c.change = makeButton(QStringLiteral("Change…"), c.sections);
    saveTo->addWidget(holder, 1);
    saveTo->addWidget(c.change);
    sections->addWidget(new BatchSection(QStringLiteral("Save to"), saveTo, c.sections));
    connect(c.change, &QPushButton::clicked, this, &BatchView::chooseOutput);

    // Progress
    c.progress = new QWidget(content);
    auto *progress = new QVBoxLayout(c.progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(stackSpacing);
    c.bar = new QProgressBar(c.progress);
    c.bar->setTextVisible(false);
    c.bar->setFixedHeight(6);
    c.progressLine = new QLabel(c.progress);
    c.problems = new QPlainTextEdit(c.progress);
    c.problems->setAccessibleName(QStringLiteral("Problems"));
    c.problems->setReadOnly(true);
    // The lines can't be edited but can be selected and copied.
    c.problems->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    c.problems->setFont(uiFont(11));
    c.problems->setFrameShape(QFrame::NoFrame);
    c.problems->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    c.problems->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.problems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a margin around the text, showProgress can work out the box's height from the number
    // of lines and the frame.
    c.problems->document()->setDocumentMargin(0);
    progress->addWidget(c.bar);
    progress->addWidget(c.progressLine);
    progress->addWidget(c.problems);
    root->addWidget(c.progress);

    // Footer
    QHBoxLayout *footer = makeRow();
    // The footer's buttons are children of the view and not of the cards' widget, so Stop still
    // works while the cards are disabled.
    c.showInFinder = makeButton(QStringLiteral("Show in File Manager"), this);
    c.stop = makeButton(QStringLiteral("Stop"), this);
    c.close = makeButton(QStringLiteral("Close"), this);
    c.convert = makeButton(QStringLiteral("Convert"), this);
    footer->addWidget(c.showInFinder);
    footer->addStretch(1);
    footer->addWidget(c.stop);
    footer->addWidget(c.close);
    footer->addWidget(c.convert);
    outer->addLayout(footer);
    m_footer = footer;
    connect(c.showInFinder, &QPushButton::clicked, this, [this] {
        if (m_batch->output())
            showInFinder(*m_batch->output());
    });
    connect(c.stop, &QPushButton::clicked, this, [this] { m_batch->cancel(); });
    connect(c.close, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    connect(c.convert, &QPushButton::clicked, this, &BatchView::convert);

    // Escape and Return stand for the buttons they name, while those are shown and enabled.
    m_stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is bound twice, and showFooter enables one of the two at a time. Qt treats two
    // enabled shortcuts on the same key as ambiguous and activates neither.
    m_closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Qt reports the keypad's key as Key_Enter and the main one as Key_Return, so both are needed.
    m_enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    connect(m_stopKey, &QShortcut::activated, c.stop, &QPushButton::click);
    connect(m_closeKey, &QShortcut::activated, c.close, &QPushButton::click);
    connect(m_returnKey, &QShortcut::activated, c.convert, &QPushButton::click);
    connect(m_enterKey, &QShortcut::activated, c.convert, &QPushButton::click);
}

void BatchView::connectConverter()
{
    BatchConverter *batch = m_batch.get();
    // The number of files shows in three places: the count, the total of the progress bar and
    // whether Convert is enabled.
    connect(batch, &BatchConverter::filesChanged, this, [this] {
        showList();
        showProgress();
        showFooter();
    });
    // showList also writes the destination, and the footer's Show in File Manager button depends
    // on there being one.
    connect(batch, &BatchConverter::outputChanged, this, [this] {
        showList();
        showFooter();
    });
    connect(batch, &BatchConverter::optionsChanged, this, &BatchView::showFormat);
    connect(batch, &BatchConverter::sizingChanged, this, &BatchView::showSizing);
    connect(batch, &BatchConverter::percentChanged, this, &BatchView::showSizing);
    connect(batch, &BatchConverter::longestChanged, this, &BatchView::showSizing);
    // A run's start and end show at once; what happens in between (files done, problem
    // lines) at most ten times a second, so a fast run leaves the window free for the user.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setSingleShot(true);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &BatchView::flushProgress);
    // Connected to the flush itself and not to the timer: waiting lines appear together with the
    // new state, and a pending update is cancelled because its work has been done.
    for (auto signal : {&BatchConverter::runningChanged, &BatchConverter::finishedChanged})
        connect(batch, signal, this, &BatchView::flushProgress);
    connect(batch, &BatchConverter::doneChanged, this, &BatchView::scheduleProgress);
    connect(batch, &BatchConverter::problemsChanged, this, [this] {
        // The list has been emptied. Lines still pending belong to the old list and would be
        // appended by the flush below, so they are dropped before it.
        if (m_batch->problems().isEmpty()) {
            m_pendingProblems.clear();
            showProblems();
            flushProgress();
            return;
        }
        scheduleProgress();
    });
    connect(batch, &BatchConverter::problemAdded, this, [this](const QString &line) {
        // Queued and not read from problems() later, so a flush appends just what is new and
        // leaves the text already shown in place.
        m_pendingProblems.append(line);
        scheduleProgress();
    });
}

void BatchView::scheduleProgress()
{
    // A running timer is left alone. Restarted by each signal, it would never fire while signals
    // came less than 100 ms apart.
    if (!m_progressTimer->isActive())
        m_progressTimer->start();
}

void BatchView::flushProgress()
{
    // Reached from the timer or directly from a signal; in the second case the timer may still be
    // running and would repeat this work.
    m_progressTimer->stop();
    for (const QString &line : std::as_const(m_pendingProblems))
        m_controls.problems->appendPlainText(line);
    m_pendingProblems.clear();
    showProgress();
    showFooter();
}

// The change is made to a copy of all the options, so a control sets its own field and leaves the
// others as they are. The controls follow when the converter sends optionsChanged.
void BatchView::setOptions(const std::function<void(ExportOptions &)> &change)
{
    ExportOptions options = m_batch->options();
    change(options);
    m_batch->setOptions(options);
}

void BatchView::showList()
{
    const qsizetype count = m_batch->files().size();
    m_controls.count->setText(count == 0 ? QStringLiteral("Choose a folder or some pictures")
                                         : QString::number(count) + (count == 1 ? QStringLiteral(" picture")
                                                                                : QStringLiteral(" pictures")));
    m_controls.destination->setText(m_batch->output() ? m_batch->output()->toLocalFile() : QStringLiteral("—"));
    m_controls.change->setEnabled(count > 0);
}

void BatchView::showFormat()
{
    const ExportOptions &options = m_batch->options();
    Controls &c = m_controls;
    // findData gives -1 for a type the box doesn't list. The first entry is shown then, but the
    // stored type is not changed.
    c.type->setCurrentIndex(std::max(0, c.type->findData(options.type)));
    const bool jpeg = isType(options, PictureType::jpeg());
    const bool bmp = isType(options, PictureType::bmp());
    // Quality is offered for JPEG and HEIC; for other types its title, slider and number are
    // hidden, and the stored value stays.
    const bool lossy = jpeg || isType(options, PictureType::heic());
    c.qualityTitle->setVisible(lossy);
    c.quality->setVisible(lossy);
    c.qualityText->setVisible(lossy);
    c.quality->setDoubleValue(options.quality);
    // A quality of 0.85 reads 85%; a value that yields no rounded number reads 0%.
    c.qualityText->setText(QString::number(Rounding::roundAway(options.quality * 100).value_or(0)) + QLatin1Char('%'));
    // For JPEG and BMP the tick box is hidden and the colour row below is shown, whatever the
    // options say about transparency. The stored choice is kept and counts again when another type
    // is picked.
    c.transparent->setVisible(!jpeg && !bmp);
    if (c.transparent->isChecked() != options.transparent) {
        // setChecked would send toggled, whose handler sets the options on the converter again.
        const QSignalBlocker quiet(c.transparent);
        c.transparent->setChecked(options.transparent);
    }
    c.colorRow->setVisible(!options.transparent || jpeg || bmp);
    c.color->setColor(options.background);
    c.metadataSection->setVisible(!bmp);
    c.metadata->setCurrentIndex(int(allCases<MetadataPolicy>().indexOf(options.metadata)));
}

void BatchView::showSizing()
{
    Controls &c = m_controls;
    const BatchConverter::Sizing sizing = m_batch->sizing();
    c.sizing->setCurrentIndex(int(allCases<BatchConverter::Sizing>().indexOf(sizing)));
    const bool percent = sizing == BatchConverter::Sizing::percent;
    const bool longest = sizing == BatchConverter::Sizing::longest;
    c.percent->setVisible(percent);
    c.percentUnit->setVisible(percent);
    c.longest->setVisible(longest);
    c.longestUnit->setVisible(longest);
    // Both fields are refreshed, the hidden one too, so neither is left with an old number when
    // its sizing is chosen.
    c.percent->refresh();
    c.longest->refresh();
}

void BatchView::showProblems()
{
    // Rebuilds the text from the full list, for the first showing and after the list was emptied;
    // flushProgress appends to it in between.
    m_controls.problems->clear();
    for (const QString &line : m_batch->problems())
        m_controls.problems->appendPlainText(line);
}

void BatchView::showProgress()
{
    Controls &c = m_controls;
    // The progress stays after a run has ended, for as long as the converter counts as finished.
    const bool shown = m_batch->running() || m_batch->finished();
    c.sections->setEnabled(!m_batch->running());
    c.progress->setVisible(shown);
    // A run that starts (or ends) brings its progress into view where the cards scroll.
    // It stays at the end as problem lines come, until the user scrolls elsewhere.
    const int phase = m_batch->running() ? 1 : m_batch->finished() ? 2 : 0;
    // Acts on a change between idle (0), running (1) and finished (2). An ordinary update within a
    // run skips this, so it doesn't pull back a user who has scrolled elsewhere.
    if (phase != m_progressPhase) {
        m_progressPhase = phase;
        m_followEnd = phase != 0;
        QScrollBar *bar = c.scroll->verticalScrollBar();
        if (m_followEnd)
            bar->setValue(bar->maximum());
    }
    const qsizetype count = m_batch->files().size();
    // At least 1, because a QProgressBar with a range of 0 to 0 shows a busy indicator in place of
    // an empty bar.
    c.bar->setRange(0, int(std::max<qsizetype>(count, 1)));
    // Held to the bar's maximum, since QProgressBar ignores a value outside its range.
    c.bar->setValue(int(std::min<qint64>(m_batch->done(), std::max<qsizetype>(count, 1))));
    c.progressLine->setText(progressText(*m_batch));
    const int lines = int(m_batch->problems().size());
    c.problems->setVisible(lines > 0);
    if (lines > 0) {
        const QFontMetrics metrics(c.problems->font());
        // Counts one row of text for each problem. With a line spacing of 14 and no frame, 3 lines
        // need 3 × 14 + 4 = 46 px; 6 would need 88 and are held to 80, where the box scrolls. A
        // line that wraps takes more rows than are counted, and the box scrolls then too.
        const int height = lines * metrics.lineSpacing() + 2 * c.problems->frameWidth() + 4;
        c.problems->setFixedHeight(std::min(problemsMaxHeight, height));
    }
}

void BatchView::showFooter()
{
    Controls &c = m_controls;
    const bool running = m_batch->running();
    // Shown when fewer problem lines than finished files were recorded: 5 done with 4 lines shows
    // it, 5 with 5 hides it.
    c.showInFinder->setVisible(m_batch->finished() && m_batch->problems().size() < m_batch->done() &&
                               m_batch->output().has_value());
    c.stop->setVisible(running);
    c.close->setVisible(!running);
    c.convert->setVisible(!running);
    c.convert->setEnabled(!m_batch->files().isEmpty());
    m_stopKey->setEnabled(running);
    m_closeKey->setEnabled(!running);
    // Depends on Convert's enabled state set above, so it has to come after it.
    m_returnKey->setEnabled(!running && c.convert->isEnabled());
    m_enterKey->setEnabled(m_returnKey->isEnabled());
}

QString BatchView::progressText(const BatchConverter &batch)
{
    const qint64 count = batch.files().size();
    // Counts the file in hand, not the finished ones: with 2 of 5 done it reads “Converting 3 of
    // 5…”. The minimum keeps it at 5 of 5 when the last file is done but the run has not yet
    // ended.
    if (batch.running())
        return QStringLiteral("Converting ") + QString::number(std::min(batch.done() + 1, count)) + QStringLiteral(" of ") +
               QString::number(count) + QStringLiteral("…");
    // Reads “5 of 5 done, 2 with a note”, or without the second part when there are no lines; a
    // stopped run may read “3 of 5 done”.
    QString text = QString::number(batch.done()) + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(" done");
    if (!batch.problems().isEmpty())
        text += QStringLiteral(", ") + QString::number(batch.problems().size()) + QStringLiteral(" with a note");
    return text;
}

// The cast holds because the focused widget is first compared with the two number fields. Convert
// takes no focus, so a click on it finds the field still focused, just as the keys do.
void BatchView::convert()
{
    // Return and Enter reach the shortcut, not the field: what is typed there counts first.
    if (QWidget *focused = focusWidget(); focused == m_controls.percent || focused == m_controls.longest)
        static_cast<NumberField *>(focused)->commit();
    m_batch->start();
}

void BatchView::chooseInputs()
{
    std::unique_ptr<OpenPanel> panel = openPanelOrAlert();
    if (!panel)
        return;
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    panel->setAllowedContentTypes({QStringLiteral("public.image"), PictureType::layerPackage()});
    panel->setMessage(QStringLiteral("Choose a folder, or one or more pictures"));
    if (!panel->run())
        return;
    // Chosen folders are passed on as they are, side by side with files; the view doesn't look
    // inside them.
    m_batch->addFiles(panel->urls());
}

void BatchView::chooseOutput()
{
    std::unique_ptr<OpenPanel> panel = openPanelOrAlert();
    if (!panel)
        return;
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setCanCreateDirectories(true);
    panel->setPrompt(QStringLiteral("Save Here"));
    if (!panel->run())
        return;
    const QList<QUrl> urls = panel->urls();
    // A panel that was accepted but names no folder clears the destination, while a cancelled one
    // has already returned and leaves it.
    m_batch->setOutput(urls.isEmpty() ? std::nullopt : std::optional<QUrl>(urls.first()));
}

void BatchView::showInFinder(const QUrl &output)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(output.toLocalFile()));
}

void BatchView::applyColours()
{
    // setPalette below sends a palette change to changeEvent, which calls this method again. The
    // flag ends that circle.
    if (m_colouring)
        return;
    m_colouring = true;
    // Colours are resolved from the application's palette and not from the view's own, which
    // already holds the tints of the last call.
    const QPalette base = QGuiApplication::palette();
    QPalette tinted = palette();
    tinted.setColor(QPalette::Window, Palette::window.resolve(base));
    tinted.setColor(QPalette::Highlight, Palette::accent.resolve(base));
    setPalette(tinted);
    const QColor secondary = secondaryLabel(base);
    // These labels get a palette of their own because their text colour differs from the view's.
    for (QLabel *label : {m_controls.progressLine, m_controls.percentUnit, m_controls.longestUnit}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary);
        label->setPalette(p);
    }
    QPalette problems = m_controls.problems->palette();
    // The text box would otherwise fill itself with its base colour; this way the view's
    // background shows through.
    problems.setColor(QPalette::Base, Qt::transparent);
    m_controls.problems->setPalette(problems);
    // The accent only while Convert can be pressed: disabled, it looks as other disabled
    // buttons do.
    QPalette convert = m_controls.convert->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        convert.setColor(group, QPalette::Button, Palette::accent.resolve(base));
        convert.setColor(group, QPalette::ButtonText, Qt::white);
    }
    // Written out each time, since the button's palette still holds the disabled colours set by
    // the last call, perhaps from another application palette.
    convert.setColor(QPalette::Disabled, QPalette::Button, base.color(QPalette::Disabled, QPalette::Button));
    convert.setColor(QPalette::Disabled, QPalette::ButtonText, base.color(QPalette::Disabled, QPalette::ButtonText));
    m_controls.convert->setPalette(convert);
    m_colouring = false;
}

void BatchView::changeEvent(QEvent *event)
{
    // A new application palette reaches this view as a change of its own palette's other roles.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    QWidget::changeEvent(event);
}

bool BatchView::eventFilter(QObject *watched, QEvent *event)
{
    // Such a request comes when the content's size may have changed, as when a row is shown or
    // hidden. The fit waits for the next turn of the event loop, when the layout has settled, and
    // m_fitPending folds several requests into one fit.
    if (watched == m_controls.scroll->widget() && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            fitToScreen();
        });
    }
    // The event is passed on, as the content still needs it to lay itself out.
    return QWidget::eventFilter(watched, event);
}

void BatchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Needed here because the first fit may have been worked out before the window's screen and
    // frame were known.
    fitToScreen();
}

// The height left for the scroll area once the window's frame, the outer margins, the spacing and
// the footer are taken off. A usable height of 768, a frame of 40 and 20 + 20 + 14 + 26 for the
// rest leave 648.
int BatchView::heightLimit() const
{
    const QWidget *shell = window();
    const QRect area = WindowGeometry::visibleFrame(shell->screen());
    const QMargins decorations = WindowGeometry::frameMargins(shell);
    // Before the window manager has framed the window its title bar is not known: leave room
    // for a usual one.
    const int chrome = shell->isVisible() && decorations.top() > 0 ? decorations.top() + decorations.bottom() : 40;
    const QMargins margins = m_outer->contentsMargins();
    const int others = margins.top() + margins.bottom() + m_outer->spacing() + m_footer->sizeHint().height();
    // Never below 120, so part of the cards stays in view on a very small screen.
    return std::max(120, area.height() - chrome - others);
}

void BatchView::fitToScreen()
{
    QScrollArea *scroll = m_controls.scroll;
    QWidget *content = scroll->widget();
    const int inner = width() - m_outer->contentsMargins().left() - m_outer->contentsMargins().right();
    // Where the layout has text that wraps, the height depends on the width and heightForWidth
    // gives it. Otherwise that returns -1 and the size hint is used.
    const int wanted = content->heightForWidth(inner) > 0 ? content->heightForWidth(inner) : content->sizeHint().height();
    const int shown = std::min(wanted, heightLimit());
    // An unchanged height is left alone to spare a new layout. The minimum is compared too,
    // because before the first fit the height may match by chance without being fixed.
    if (scroll->height() != shown || scroll->minimumHeight() != shown)
        scroll->setFixedHeight(shown);
}

// Children are painted after their parent, so the cards and buttons come out on top of this fill.
void BatchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(QGuiApplication::palette()));
}
