/*
 * Builds the two-column settings page, keeps it in step with the stored settings and puts it in a
 * single window. A control writes its value to ToolSettings, DefaultsStore or the file-manager
 * switch; change signals from the first two come back through refresh(), which sets only controls
 * that show something else, so the round trip ends there. The constructor builds the columns
 * before it refreshes, because refresh() uses the control pointers that the builders fill. show()
 * first measures a temporary view and then gives the real one that height.
 */
#include "app/SettingsView.h"

#include "app/Credits.h"
#include "app/FinderMenu.h"
#include "app/KeptWindow.h"
#include "app/SettingsBox.h"
#include "app/UpdateCheck.h"
#include "objects/ToolSettings.h"
#include "panels/SecondaryLabel.h"
#include "panels/palette/UiFonts.h"
#include "platform/DefaultsStore.h"
#include "platform/windows/WindowGeometry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// connectSettings() filters the store's changes by these two names, so a box kept under another
// key needs that key in the filter as well.
const QString neverAskOverwriteKey = QStringLiteral("LMNeverAskOverwrite");
const QString neverWarnCombineKey = QStringLiteral("LMNeverWarnCombine");

// The switch has no default, so a compiler that checks enum switches can point out a new value
// without a title. The empty string after it is reached only by a value that has no case; the two
// functions below work the same way.
QString startWithTitle(StartWith value)
{
    switch (value) {
    case StartWith::photos: return QStringLiteral("Photos Library");
    case StartWith::blank: return QStringLiteral("Blank image");
    case StartWith::lastPicture: return QStringLiteral("Last picture");
    case StartWith::lastFolder: return QStringLiteral("Last folder");
    case StartWith::ask: return QStringLiteral("Ask");
    }
    return {};
}

QString openInTitle(OpenIn value)
{
    switch (value) {
    case OpenIn::sameTab: return QStringLiteral("The same tab (replaces the picture there)");
    case OpenIn::newTab: return QStringLiteral("A new tab");
    case OpenIn::newWindow: return QStringLiteral("A new window");
    }
    return {};
}

QString newWindowInTitle(NewWindowIn value)
{
    switch (value) {
    case NewWindowIn::sameApp: return QStringLiteral("In this Kolvane");
    case NewWindowIn::separateApp: return QStringLiteral("In a separate copy of Kolvane");
    }
    return {};
}

QString newWindowNote(bool multipleInstances)
{
    return multipleInstances
               ? QStringLiteral("A separate copy runs on its own, for files clicked in the file manager while a "
                                "picture is open here.")
               : QStringLiteral("A separate copy needs Kolvane \u25B8 Allow Multiple Instances; until then, new "
                                "windows open in this Kolvane.");
}

// Sets a box only when it shows something else, without announcing it: the settings announce
// every assignment, and an echo would write the value again.
void showValue(QAbstractButton *button, bool on)
{
    if (button->isChecked() != on) {
        const QSignalBlocker quiet(button);
        button->setChecked(on);
    }
}

// The id is a position in the list of cases. When indexOf() found nothing it is -1, which matches
// no button and leaves the group as it was. Only the new button is set, since an exclusive group
// unticks the old one itself.
void showValue(QButtonGroup *group, int id)
{
    if (QAbstractButton *button = group->button(id); button && !button->isChecked()) {
        const QSignalBlocker quiet(button);
        button->setChecked(true);
    }
}

// The pointer only watches the window and does not own it. It turns null when the window is
// deleted, so show() then builds a new one, while a window that still exists is brought forward
// again.
QPointer<QWidget> &theWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Asked by show() alone: setting it keeps the window from being built or raised, but does not
// close one that is already open.
bool &refused()
{
    static bool value = false;
    return value;
}

} // namespace

// `settings` is kept by reference and must outlive the view. With a `columnHeight` both columns
// get that fixed height; without one only their width is fixed, which is what measuring needs.
// `showsAll` keeps the new-window group shown whatever the open-in choice is, and without
// `fileManager` that section is not built at all.
SettingsView::SettingsView(ToolSettings &settings, std::optional<int> columnHeight, bool showsAll,
                           std::optional<FileManagerEntries> fileManager, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_showsAll(showsAll), m_fileManager(std::move(fileManager))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = column();
    m_right = column();
    row->addWidget(m_left, 0, Qt::AlignTop);
    row->addWidget(m_right, 0, Qt::AlignTop);
    buildLeft();
    buildRight();
    // Each column keeps its sections at their own heights from the top: the room a hidden row
    // leaves stays below the last section instead of going to the rows above it.
    m_left->layout()->setAlignment(Qt::AlignTop);
    m_right->layout()->setAlignment(Qt::AlignTop);
    for (QWidget *side : {m_left, m_right}) {
        if (columnHeight)
            side->setFixedSize(columnWidth, *columnHeight);
        else
            side->setFixedWidth(columnWidth);
    }
    // Also settles which optional rows are hidden, so naturalHeight() gives the right answer as
    // soon as the constructor is done.
    refresh();
    connectSettings();
}

// Asks the layouts and not the screen, so a view that is never shown can be measured. The columns
// stand side by side, so the taller one counts: 610 and 680 give 680.
int SettingsView::naturalHeight() const
{
    // A wrapped label's sizeHint is that of one long line: only heightForWidth measures it.
    return std::max(m_left->layout()->totalHeightForWidth(columnWidth),
                    m_right->layout()->totalHeightForWidth(columnWidth));
}

// The margins lie inside the fixed column width, so a section gets columnWidth less 40, and the 18
// above and below are part of what naturalHeight() returns.
QWidget *SettingsView::column()
{
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(18);
    return side;
}

// The section is made without a parent; adding it to the column's layout gives it the column as
// parent, which then deletes it.
SettingsBox *SettingsView::box(QVBoxLayout *column, const QString &title)
{
    auto *section = new SettingsBox(title);
    column->addWidget(section);
    return section;
}

// Gives back the labels alone when there is no control, else a row with the labels on the left
// taking all spare width. The control aligns to the top, so it stays beside the title when a long
// note wraps. The result has no parent until the caller puts it in a layout, and an empty note
// makes no note label.
QWidget *SettingsView::titled(const QString &title, const QString &note, QWidget *control)
{
    auto *labels = new QWidget;
    auto *stack = new QVBoxLayout(labels);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    stack->addWidget(titleLabel);
    if (!note.isEmpty()) {
        auto *noteLabel = new SecondaryLabel(note);
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setFont(uiFont(11));
        noteLabel->setWordWrap(true);
        stack->addWidget(noteLabel);
    }
    if (!control)
        return labels;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(labels, 1);
    line->addWidget(control, 0, Qt::AlignTop);
    return row;
}

// Builds one row with the box and its note, named after the box: "readAhead" sits in
// "readAheadRow". The row must stay the box's direct parent, because refreshVideos() disables the
// box and its note together through parentWidget().
QCheckBox *SettingsView::checkBox(SettingsBox *section, const char *name, const QString &title, const QString &note,
                                  int indentBy)
{
    auto *row = new QWidget;
    row->setObjectName(QLatin1String(name) + QStringLiteral("Row"));
    auto *stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto *box = new QCheckBox(title);
    box->setObjectName(QLatin1String(name));
    box->setFocusPolicy(Qt::NoFocus);
    stack->addWidget(box);
    if (!note.isEmpty()) {
        auto *noteLabel = new SecondaryLabel(note);
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setFont(uiFont(11));
        noteLabel->setWordWrap(true);
        // Under the title, not under the box.
        const int offset = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                           box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        // Both metrics come from the style in use when the row is built: an indicator of 16 and a
        // spacing of 6 start the note 22 in.
        noteLabel->setContentsMargins(offset, 0, 0, 0);
        stack->addWidget(noteLabel);
    }
    section->addRow(row, indentBy);
    return box;
}

// A button's id is its place in `titles`. Callers fill that list by walking allCases, so id 1
// means allCases().at(1) both when a choice is stored and when refresh() shows it; a list in
// another order would store the wrong value. No button is ticked here, refresh() picks the first.
QButtonGroup *SettingsView::radioGroup(QVBoxLayout *rows, const char *name, const QStringList &titles)
{
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto *radio = new QRadioButton(titles.at(i));
        radio->setObjectName(QLatin1String(name) + QLatin1Char('.') + QString::number(i));
        radio->setFocusPolicy(Qt::NoFocus);
        group->addButton(radio, int(i));
        rows->addWidget(radio);
    }
    return group;
}

void SettingsView::buildLeft()
{
    // The cast holds because column() gives each side a QVBoxLayout; another layout type there
    // would break it.
    auto *layout = static_cast<QVBoxLayout *>(m_left->layout());

    SettingsBox *start = box(layout, QStringLiteral("Start"));
    m_startWith = new QComboBox;
    m_startWith->setObjectName(QStringLiteral("startWith"));
    m_startWith->setFocusPolicy(Qt::NoFocus);
    // Items go in in the order of allCases, since the handler below and refresh() both treat the
    // combo index as a position in that list.
    for (const StartWith value : allCases<StartWith>())
        m_startWith->addItem(startWithTitle(value));
    start->addRow(titled(QStringLiteral("When Kolvane starts, show"),
                         QStringLiteral("Starting with a file or folder shows that instead. Ask shows the start "
                                        "screen: open a picture, a folder, the Photos library, or draw."),
                         m_startWith));
    // `activated` is sent for the user's choices and not for setCurrentIndex(), so refresh()
    // cannot set off a write here.
    connect(m_startWith, &QComboBox::activated, this,
            [this](int index) { m_settings.setStartWith(allCases<StartWith>().at(index)); });

    SettingsBox *opening = box(layout, QStringLiteral("Opening files"));
    auto *openRow = new QWidget;
    auto *openRows = new QVBoxLayout(openRow);
    openRows->setContentsMargins(0, 0, 0, 0);
    openRows->setSpacing(4);
    openRows->addWidget(titled(QStringLiteral("Open pictures in"),
                               QStringLiteral("Files clicked in the file manager, File \u25B8 Open, drops and "
                                              "right-click items. The same tab never replaces a picture with unsaved "
                                              "changes: that one opens in a new tab.")));
    QStringList openTitles;
    for (const OpenIn value : allCases<OpenIn>())
        openTitles << openInTitle(value);
    m_openIn = radioGroup(openRows, "openIn", openTitles);
    opening->addRow(openRow);
    // The choice acts however it is made (a click, the keyboard, an assistive tool's Toggle).
    connect(m_openIn, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change of choice toggles two buttons: going from 0 to 2 reports 0 off and 2 on.
        // Without this test the button going off would store the old value.
        if (on)
            m_settings.setOpenIn(allCases<OpenIn>().at(id));
    });

    m_newWindowGroup = new QWidget;
    m_newWindowGroup->setObjectName(QStringLiteral("newWindowGroup"));
    auto *newRows = new QVBoxLayout(m_newWindowGroup);
    newRows->setContentsMargins(0, 0, 0, 0);
    newRows->setSpacing(4);
    QWidget *newTitle = titled(QStringLiteral("New window"), newWindowNote(m_settings.multipleInstances()));
    // titled() returns only the outer widget, so the note is found by its type. This relies on
    // newWindowNote() never being empty: with an empty note there would be no such label, and the
    // next line would use a null pointer.
    m_newWindowNote = newTitle->findChild<SecondaryLabel *>();
    m_newWindowNote->setObjectName(QStringLiteral("newWindowNote"));
    newRows->addWidget(newTitle);
    QStringList newTitles;
    for (const NewWindowIn value : allCases<NewWindowIn>())
        newTitles << newWindowInTitle(value);
    m_newWindowIn = radioGroup(newRows, "newWindowIn", newTitles);
    opening->addRow(m_newWindowGroup, indent);
    connect(m_newWindowIn, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            m_settings.setNewWindowIn(allCases<NewWindowIn>().at(id));
    });

    SettingsBox *saving = box(layout, QStringLiteral("Saving"));
    m_askOverwrite = checkBox(saving, "askOverwrite", QStringLiteral("Ask before overwriting"),
                              QStringLiteral("Every Save over a file asks: overwrite it, or Save As."));
    m_warnCombine = checkBox(saving, "warnCombine", QStringLiteral("Warn before combining layers"),
                             QStringLiteral("Saving a picture with layers as PNG, JPEG and so on combines them into "
                                            "one; this says so first."));
    // Both keys store the opposite of what the box shows, and stay stored when ticked again.
    DefaultsStore *defaults = m_settings.defaults();
    // Both handlers keep this store pointer for as long as the view lives, and connectSettings()
    // listens to the same store, so ToolSettings must not switch to another store in the meantime.
    connect(m_askOverwrite, &QCheckBox::toggled, this,
            [defaults](bool on) { (void)defaults->setValue(neverAskOverwriteKey, PlistValue(!on)); });
    connect(m_warnCombine, &QCheckBox::toggled, this,
            [defaults](bool on) { (void)defaults->setValue(neverWarnCombineKey, PlistValue(!on)); });

    SettingsBox *updates = box(layout, QStringLiteral("Updates"));
    auto *updateRow = new QWidget;
    auto *updateLine = new QHBoxLayout(updateRow);
    updateLine->setContentsMargins(0, 0, 0, 0);
    auto *version = new SecondaryLabel(Credits::versionString());
    version->setObjectName(QStringLiteral("version"));
    version->setTextFormat(Qt::PlainText);
    updateLine->addWidget(version, 0, Qt::AlignVCenter);
    updateLine->addStretch(1);
    // While a check runs: a busy bar beside the button, which waits.
    auto *busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("updateCheckBusy"));
    busy->setAccessibleName(UpdateCheck::checkingTitle);
    // An empty range makes the bar show endless motion instead of a percentage, as the length of a
    // check is not known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(80);
    // A check may already be running when the page is built, so the bar and the button start from
    // the current state; later changes arrive through the callback below.
    busy->setVisible(UpdateCheck::isChecking());
    updateLine->addWidget(busy, 0, Qt::AlignVCenter);
    auto *check = new QPushButton(QStringLiteral("Check for Updates\u2026"));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    check->setFocusPolicy(Qt::NoFocus);
    check->setEnabled(!UpdateCheck::isChecking());
    updateLine->addWidget(check, 0, Qt::AlignVCenter);
    updates->addRow(updateRow);
    connect(check, &QPushButton::clicked, this, [] { UpdateCheck::checkForUpdates(); });
    // The callback holds plain pointers to the button and the bar, which are deleted with this
    // view, so it must not run after the view is gone.
    UpdateCheck::onCheckingChanged(this, [check, busy](bool checking) {
        check->setEnabled(!checking);
        check->setText(checking ? UpdateCheck::checkingTitle : QStringLiteral("Check for Updates\u2026"));
        busy->setVisible(checking);
    });
}

void SettingsView::buildRight()
{
    auto *layout = static_cast<QVBoxLayout *>(m_right->layout());
    ToolSettings &settings = m_settings;

    SettingsBox *viewer = box(layout, QStringLiteral("Viewer"));
    m_readAhead = checkBox(viewer, "readAhead", QStringLiteral("Read ahead"),
                           QStringLiteral("Loads the next picture in the folder or album, in the direction you're "
                                          "going, before you get there, so it shows at once."));
    m_cacheBehind = checkBox(viewer, "cacheBehind", QStringLiteral("Cache behind"),
                             QStringLiteral("Keeps the picture you just left in memory, so going back one is instant."));
    m_startInViewer = checkBox(viewer, "startInViewer", QStringLiteral("Start in viewer mode"),
                               QStringLiteral("Pictures open for looking; the first change switches to editing. Esc "
                                              "or right-click \u25B8 Go Back closes the picture and goes back to the "
                                              "Photos Library or its folder."));
    m_reverseBrowsing = checkBox(viewer, "reverseBrowsing",
                                 QStringLiteral("Reverse direction of \u2191 \u2193 and the wheel"), {});
    m_includeVideos = checkBox(viewer, "includeVideos", QStringLiteral("Include videos"),
                               QStringLiteral("Videos in folders and in the Photos Library play in viewer mode: Space "
                                              "plays and pauses, \u2192 and \u2190 go faster forward and back (up to "
                                              "100\u00D7) or, paused, one frame, \u2191 \u2193 and the wheel go on to "
                                              "the other files."));
    m_autoPlayVideos = checkBox(viewer, "autoPlayVideos", QStringLiteral("Auto play videos"),
                                QStringLiteral("Off: a video waits for its play button or Space."));
    m_autoPlayMuted = checkBox(viewer, "autoPlayMuted", QStringLiteral("Auto play without sound"),
                               QStringLiteral("The speaker button turns the sound on, for the next videos in that "
                                              "window too. Pressing play yourself always plays with sound."),
                               indent);

    SettingsBox *editing = box(layout, QStringLiteral("Editing"));
    m_addsOnNewLayer = checkBox(editing, "addsOnNewLayer", QStringLiteral("Add on a New Layer"),
                                QStringLiteral("Text, shapes, bubbles, markers, stamps, magnifiers and pastes go on a "
                                               "layer of their own: one layer per tool, for as long as that tool "
                                               "stays chosen."));

    // Boxes whose setter takes a plain bool share the loop below. A new box of this kind needs a
    // row here to be stored, a line in refresh() to show its value, and its signal in
    // connectSettings() to follow changes made elsewhere.
    const std::pair<QCheckBox *, void (ToolSettings::*)(bool)> setters[] = {
        {m_readAhead, &ToolSettings::setReadAhead},           {m_cacheBehind, &ToolSettings::setCacheBehind},
        {m_startInViewer, &ToolSettings::setStartInViewer},   {m_reverseBrowsing, &ToolSettings::setReverseBrowsing},
        {m_includeVideos, &ToolSettings::setIncludeVideos},   {m_autoPlayVideos, &ToolSettings::setAutoPlayVideos},
        {m_autoPlayMuted, &ToolSettings::setAutoPlayMuted},   {m_addsOnNewLayer, &ToolSettings::setAddsOnNewLayer},
    };
    // Capturing `settings` by reference reaches the ToolSettings object itself and not a local, so
    // it stays valid after this function returns. The setter is copied, because the array it comes
    // from is gone by then.
    for (const auto &[box, setter] : setters)
        connect(box, &QCheckBox::toggled, this, [&settings, setter](bool on) { (settings.*setter)(on); });

    // refresh() does not cover this box: it takes its state once, from the entries handed to the
    // constructor. Its pointer is set only inside this branch, so code that uses it has to check
    // m_fileManager first.
    if (m_fileManager) {
        SettingsBox *fileManager = box(layout, QStringLiteral("File manager"));
        m_fileManagerBox = checkBox(
            fileManager, "fileManagerRightClick", QStringLiteral("File manager right-click"),
            QStringLiteral("Right-click pictures in the file manager \u25B8 Open in Kolvane; right-click a folder or "
                           "picture \u25B8 New Kolvane Picture in This Folder; right-click pictures \u25B8 Preview in "
                           "Kolvane for a small preview; and Kolvane's launcher \u25B8 New Kolvane Picture from "
                           "Clipboard."));
        // Set before the handler is connected, so showing the starting state does not call
        // setEnabled.
        m_fileManagerBox->setChecked(m_fileManager->enabled);
        // The box keeps the value the user chose, whatever the writing of the entries gives.
        connect(m_fileManagerBox, &QCheckBox::toggled, this, [this](bool on) {
            m_fileManager->enabled = on;
            // The callback may be left empty; then only the view's own copy changes.
            if (m_fileManager->setEnabled)
                m_fileManager->setEnabled(on);
        });
    }
}

// Each signal leads to a full refresh(), which leaves controls that already agree alone.
// multipleInstancesChanged has no control on this page but decides the new-window note. The
// signals in the list must share one signature, or its type cannot be deduced. With `this` as
// receiver the connections end with the view, which matters for the short-lived one that show()
// measures.
void SettingsView::connectSettings()
{
    ToolSettings *settings = &m_settings;
    for (auto signal : {&ToolSettings::startWithChanged, &ToolSettings::openInChanged,
                        &ToolSettings::newWindowInChanged, &ToolSettings::multipleInstancesChanged,
                        &ToolSettings::readAheadChanged, &ToolSettings::cacheBehindChanged,
                        &ToolSettings::startInViewerChanged, &ToolSettings::reverseBrowsingChanged,
                        &ToolSettings::includeVideosChanged, &ToolSettings::autoPlayVideosChanged,
                        &ToolSettings::autoPlayMutedChanged, &ToolSettings::addsOnNewLayerChanged})
        connect(settings, signal, this, &SettingsView::refresh);
    // refresh() reads the two confirmations straight from the store, so they need its signal; the
    // other controls follow the ToolSettings signals above.
    connect(m_settings.defaults(), &DefaultsStore::changed, this, [this](const QString &key) {
        if (key == neverAskOverwriteKey || key == neverWarnCombineKey)
            refresh();
    });
}

// Brings the controls in line with the stored values, then settles what follows from them: the
// new-window group's visibility and note, and which video rows are enabled. Calling it again with
// unchanged settings changes nothing, so a signal may trigger it at any time after the builders
// have run.
void SettingsView::refresh()
{
    const ToolSettings &settings = m_settings;
    // The position in allCases is also the item's index. A value missing from the list would give
    // -1, which clears the combo box's selection.
    if (const int index = int(allCases<StartWith>().indexOf(settings.startWith())); m_startWith->currentIndex() != index) {
        const QSignalBlocker quiet(m_startWith);
        m_startWith->setCurrentIndex(index);
    }
    showValue(m_openIn, int(allCases<OpenIn>().indexOf(settings.openIn())));
    showValue(m_newWindowIn, int(allCases<NewWindowIn>().indexOf(settings.newWindowIn())));
    DefaultsStore *defaults = m_settings.defaults();
    // The stored value is turned round here just as the handlers turn it when writing: true in the
    // store shows an unticked box. Both sides must change together, or each click would come back
    // reversed.
    showValue(m_askOverwrite, !defaults->platformBool(neverAskOverwriteKey));
    showValue(m_warnCombine, !defaults->platformBool(neverWarnCombineKey));
    showValue(m_readAhead, settings.readAhead());
    showValue(m_cacheBehind, settings.cacheBehind());
    showValue(m_startInViewer, settings.startInViewer());
    showValue(m_reverseBrowsing, settings.reverseBrowsing());
    showValue(m_includeVideos, settings.includeVideos());
    showValue(m_autoPlayVideos, settings.autoPlayVideos());
    showValue(m_autoPlayMuted, settings.autoPlayMuted());
    showValue(m_addsOnNewLayer, settings.addsOnNewLayer());
    refreshNewWindow();
    refreshVideos();
}

void SettingsView::refreshNewWindow()
{
    const bool shown = m_showsAll || m_settings.openIn() == OpenIn::newWindow;
    // isVisibleTo() is also false when a widget between the group and this view is hidden, so
    // isHidden() is asked as well for the group's own state.
    if (m_newWindowGroup->isVisibleTo(this) != shown || m_newWindowGroup->isHidden() == shown)
        m_newWindowGroup->setVisible(shown);
    // The text depends on the multiple-instances setting, which can change while the page is open,
    // so the note is worked out again on each refresh.
    const QString note = newWindowNote(m_settings.multipleInstances());
    if (m_newWindowNote->text() != note)
        m_newWindowNote->setText(note);
}

void SettingsView::refreshVideos()
{
    const bool videos = m_settings.includeVideos();
    // The rows go disabled with their notes; a disabled box still shows its value.
    m_autoPlayVideos->parentWidget()->setEnabled(videos);
    // Needs both settings: with videos included and auto play off, the auto play row above stays
    // usable and only this one is disabled. With videos left out both are disabled, whatever auto
    // play says.
    m_autoPlayMuted->parentWidget()->setEnabled(videos && m_settings.autoPlayVideos());
}

// Gives the opening, smallest and largest size, all with the same width, so only the height can be
// changed. With 900 available and a page 1000 high, the limit is 840: the window opens at 840,
// shrinks to 300 and grows to 1000, where the page ends. A page only 250 high gives 250 for all
// three, and without a screen the limit is 740.
SettingsView::WindowSizes SettingsView::windowSizes(int width, int height, std::optional<int> available)
{
    const int limit = available ? *available - 60 : 740;
    return WindowSizes{QSize(width, std::min(limit, height)), QSize(width, std::min(height, 300)),
                       QSize(width, height)};
}

void SettingsView::setRefused(bool value)
{
    refused() = value;
}

// One box stands for all the services: it starts ticked only when each of them is enabled, so a
// single disabled one leaves it unticked. The table is read once, so all of them are judged by the
// same state.
SettingsView::FileManagerEntries SettingsView::fileManagerEntries()
{
    const PlistDictionary table = FinderMenu::table();
    bool enabled = true;
    for (const FinderMenu::Service &service : FinderMenu::services()) {
        if (!FinderMenu::isEnabled(service, table)) {
            enabled = false;
            break;
        }
    }
    return FileManagerEntries{enabled, [](bool on) { FinderMenu::setEnabled(on); }};
}

// Null before the first show() and again once the window has been deleted.
QWidget *SettingsView::window()
{
    return theWindow().data();
}

void SettingsView::show()
{
    if (refused())
        return;
    // A reference to the stored pointer, so the assignment further down is what lets the next call
    // find the window.
    QPointer<QWidget> &window = theWindow();
    if (window) {
        KeptWindow::bringForward(*window);
        return;
    }
    ToolSettings &settings = *ToolSettings::shared();
    const std::optional<FileManagerEntries> entries = fileManagerEntries();

    // Measured with every optional row shown, so showing one later never changes the size.
    int height = 0;
    {
        // Gets the same entries as the real view, so the file-manager section counts towards the
        // height. It is destroyed at the end of this block, together with its connections to the
        // shared settings.
        SettingsView measuring(settings, std::nullopt, true, entries);
        height = measuring.naturalHeight();
    }

    window = new QWidget;
    KeptWindow::setUp(*window, QStringLiteral("Kolvane Settings"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Only a screen narrower than the columns scrolls them sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area leaves the view at the fixed size set below instead of fitting it to the
    // window, so a lower window scrolls and does not squeeze the rows.
    scroll->setWidgetResizable(false);
    auto *view = new SettingsView(settings, height, false, entries);
    view->setObjectName(QStringLiteral("settingsView"));
    view->setFixedSize(2 * columnWidth, height);
    scroll->setWidget(view);
    layout->addWidget(scroll);

    const QScreen *screen = WindowGeometry::mainScreen();
    // Without a screen the height stays empty, and windowSizes() falls back to its own limit.
    const std::optional<int> available = screen ? std::optional(screen->availableGeometry().height()) : std::nullopt;
    WindowSizes sizes = windowSizes(2 * columnWidth + scroll->verticalScrollBar()->sizeHint().width(), height, available);
    // With something to scroll the bar is always shown, beside the columns (a bar that came and
    // went would squeeze them); with nothing to scroll there is none.
    const bool scrolls = sizes.content.height() < height;
    scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    // The first sizes include the bar's width, which would leave an empty strip when there is no
    // bar: two columns of 400 and a bar of 14 go from 814 back to 800. The heights do not depend
    // on the width, so `scrolls` still holds.
    if (!scrolls)
        sizes = windowSizes(2 * columnWidth, height, available);
    // The limits come first because resize() is held to them, and the final size comes before
    // centring, which depends on it.
    window->setMinimumSize(sizes.minimum);
    window->setMaximumSize(sizes.maximum);
    window->resize(sizes.content);
    KeptWindow::centre(*window);
    KeptWindow::bringForward(*window);
}
