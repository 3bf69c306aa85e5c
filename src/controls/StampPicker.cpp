/*
 * The picker stacks a fixed grid of preset stamps, a scrolling grid of the user's own and a row of
 * buttons that send commands. The constructor builds the frame once; rebuildCustoms() fills the
 * user's grid at the start and again whenever the store announces a change, and shows a hint in
 * its place when it is empty. Cells of both grids end in pick(), which sets the stamp and then
 * tells whoever opened the picker.
 */
#include "controls/StampPicker.h"

#include "controls/StampCell.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"
#include "platform/commands/CommandRouter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int gridColumns = 8;
// A 34-point cell and the 4-point gap below it.
constexpr int rowHeight = 38;
constexpr int maximumAreaHeight = 116;
constexpr int indicatorWidth = 8;

// Puts the layout on `holder`, which then owns it.
QGridLayout *grid(QWidget *holder)
{
    auto *layout = new QGridLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(4);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return layout;
}

// The selector is copied into the click handler, which outlives this call. The button has no
// parent yet; it gets one when its row is added to the picker's layout.
QPushButton *actionButton(const QString &title, const QString &help, const QString &selector)
{
    auto *button = new QPushButton(title);
    button->setFont(uiFont(11));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    if (!help.isEmpty())
        button->setToolTip(help);
    // To the window, as the menu item does; the popover stays open to show what was made.
    QObject::connect(button, &QPushButton::clicked, button, [selector] { CommandRouter::shared().sendAction(selector); });
    return button;
}

} // namespace

int StampPicker::customAreaHeight(qsizetype count)
{
    // Division rounded up: 8 stamps need one row (38), 9 need two (76), and 25 need four, whose
    // 152 is held to 116 so that the rest scrolls. No stamps give 0.
    const qsizetype rows = (count + gridColumns - 1) / gridColumns;
    return int(std::min<qsizetype>(rows * rowHeight, maximumAreaHeight));
}

StampPicker::StampPicker(ToolSettings &settings, StampStore &store, std::function<void()> onPick, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_store(store), m_onPick(std::move(onPick))
{
    setFont(uiFont(12));
    // Eight cells of 34 and seven gaps of 4 take exactly 300; the margins of 12 on both sides make
    // 324. A change to one of these numbers needs the others changed too.
    setFixedWidth(324);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    auto *presets = new QWidget;
    QGridLayout *presetLayout = grid(presets);
    int i = 0;
    for (PresetStamp preset : allCases<PresetStamp>()) {
        auto *cell = new StampCell(art(preset), title(preset), settings);
        connect(cell, &StampCell::clicked, this, [this, cell] { pick(cell); });
        // Filled row by row: the ninth preset (i = 8) goes to row 1, column 0.
        presetLayout->addWidget(cell, i / gridColumns, i % gridColumns);
        m_presets.append(cell);
        ++i;
    }
    stack->addWidget(presets);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    stack->addWidget(line);
    auto *heading = new QLabel(QStringLiteral("My Stamps"));
    heading->setFont(uiFont(11, QFont::DemiBold));
    stack->addWidget(heading);

    m_area = new QScrollArea;
    m_area->setFrameShape(QFrame::NoFrame);
    // The indicator lies over the grid's right edge, as an overlay scroller does, so the grid
    // keeps its eight columns.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *indicator = new QScrollBar(Qt::Vertical, m_area);
    QScrollBar *inner = m_area->verticalScrollBar();
    // The bar shown and the area's hidden one drive each other. This does not go round in circles,
    // since setValue() signals only when the value really changes.
    connect(inner, &QScrollBar::rangeChanged, indicator, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, indicator, &QScrollBar::setValue);
    connect(indicator, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator = indicator;
    m_area->setWidgetResizable(true);
    m_area->setFocusPolicy(Qt::NoFocus);
    m_customGrid = new QWidget;
    m_customLayout = grid(m_customGrid);
    // The grid has its layout by now, as QScrollArea asks of a widget handed to it.
    m_area->setWidget(m_customGrid);
    stack->addWidget(m_area);
    m_hint = new QLabel(QStringLiteral("Select part of a picture, or pick shapes with the Move tool, then save it here."));
    m_hint->setFont(uiFont(11));
    m_hint->setWordWrap(true);
    QPalette faint = m_hint->palette();
    faint.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_hint->setPalette(faint);
    stack->addWidget(m_hint);

    auto *buttons = new QHBoxLayout;
    m_saveShape = actionButton(QStringLiteral("Save as Shape"),
                               QStringLiteral("The outline of the selection or the picked shapes. It takes your colors."),
                               QStringLiteral("saveStampShape:"));
    m_savePicture = actionButton(QStringLiteral("Save as Picture"), QStringLiteral("The selected part with its own colors."),
                                 QStringLiteral("saveStampPicture:"));
    m_import = actionButton(QStringLiteral("From File…"), QString(), QStringLiteral("importStamp:"));
    for (QPushButton *button : {m_saveShape, m_savePicture, m_import})
        buttons->addWidget(button);
    stack->addLayout(buttons);

    connect(&store, &StampStore::customsChanged, this, &StampPicker::rebuildCustoms);
    // Comes last because it uses the area, its grid, the indicator and the hint made above.
    rebuildCustoms();
}

void StampPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The indicator is in no layout, so it is placed by hand, in the area's coordinates: for an
    // area 300 wide it starts at 292.
    m_indicator->setGeometry(m_area->width() - indicatorWidth, 0, indicatorWidth, m_area->height());
}

QScrollBar *StampPicker::indicator() const
{
    return m_indicator;
}

QScrollArea *StampPicker::customArea() const
{
    // isHidden() tells whether the area itself was hidden, so the answer is right even before the
    // picker is on the screen.
    return m_area->isHidden() ? nullptr : m_area;
}

void StampPicker::rebuildCustoms()
{
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately; it returns null once the grid is empty.
    while (QLayoutItem *item = m_customLayout->takeAt(0)) {
        // A cell may be what was right-clicked: it goes once its event is over.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The old cells are only waiting for deletion, so their pointers must not stay in the list.
    m_customs.clear();
    const QList<StampStore::Custom> &customs = m_store.customs();
    for (int i = 0; i < customs.size(); ++i) {
        auto *cell = new StampCell(customs[i].art, QStringLiteral("Right-click to remove"), m_settings);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        // Copied, because the menu action may run after the store's list has changed.
        const QString file = customs[i].file;
        StampStore *store = &m_store;
        connect(cell, &StampCell::clicked, this, [this, cell] { pick(cell); });
        connect(cell, &StampCell::customContextMenuRequested, this, [cell, file, store](QPoint at) {
            auto *menu = new QMenu(cell);
            // popup() returns at once, so the menu has to live on the heap and delete itself when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Remove Stamp"), menu, [store, file] { (void)store->remove(file); });
            menu->popup(cell->mapToGlobal(at));
        });
        m_customLayout->addWidget(cell, i / gridColumns, i % gridColumns);
        m_customs.append(cell);
    }
    const bool any = !customs.isEmpty();
    m_area->setVisible(any);
    m_hint->setVisible(!any);
    if (any) {
        m_area->setFixedHeight(customAreaHeight(customs.size()));
        m_indicator->setGeometry(m_area->width() - indicatorWidth, 0, indicatorWidth, m_area->height());
        // Keeps the indicator above the area's contents, which it overlaps.
        m_indicator->raise();
    }
}

void StampPicker::pick(StampCell *cell)
{
    // The stamp is set before the callback, which may close the popover and so schedule this
    // picker and the cell for deletion.
    m_settings.setStamp(cell->art());
    if (m_onPick)
        m_onPick();
}
