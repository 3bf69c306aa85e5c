/*
 * Builds the drawer's column and swaps its content to match the drawerTab held by the status. A
 * click on a tab button only writes that value; when the status signals a change, follow compares
 * it with the tab on show, and showTab marks the buttons and replaces the content. The model is
 * held by a guarded pointer and checked before use, whereas the status, metadata store and
 * settings are plain references that must outlive the panel.
 */
#include "panels/SidePanel.h"

#include "controls/CoinBoard.h"
#include "controls/ColorBlock.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/FramesTab.h"
#include "panels/LayersTab.h"
#include "panels/PanelSlots.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"

#include "model/CanvasModel.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int barHeight = 32;
constexpr int tabMinimumHeight = 24;

} // namespace

DrawerTabButton::DrawerTabButton(DrawerTab tab, QWidget *parent) : QAbstractButton(parent), m_tab(tab)
{
    setText(title(tab));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(rawValue(tab));
    setFont(uiFont(12));
}

void DrawerTabButton::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    update();
}

QSize DrawerTabButton::sizeHint() const
{
    // Measured in the heavier weight of the current tab whatever the state, so choosing a tab does
    // not change its hint. A title 40 wide asks for 56.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    return QSize(QFontMetrics(bold).horizontalAdvance(text()) + 16, std::max(tabMinimumHeight, QFontMetrics(bold).height() + 6));
}

QSize DrawerTabButton::minimumSizeHint() const
{
    // Zero width lets the bar squeeze its tabs instead of letting long titles set a minimum for
    // the column.
    return QSize(0, tabMinimumHeight);
}

QRectF DrawerTabButton::capsule() const
{
    return QRectF(rect());
}

bool DrawerTabButton::hitButton(const QPoint &pos) const
{
    QPainterPath shape;
    const QRectF r = capsule();
    shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // Tests the centre of the pixel. In a 60 by 24 button the radius is 12, so a click at (0, 0)
    // falls outside the rounded corner while one at (0, 12) hits.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void DrawerTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = Palette::accent.resolve(palette());
    if (m_current) {
        QColor fill = accent;
        fill.setAlphaF(0.18f);
        QPainterPath shape;
        const QRectF r = capsule();
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(shape, fill);
    }
    QFont label = font();
    label.setWeight(m_current ? QFont::DemiBold : QFont::Normal);
    painter.setFont(label);
    QColor colour = m_current ? accent : secondaryLabel(palette());
    // Halves the alpha the colour already has, so a label at 0.6 drops to 0.3 and a colour that
    // was faint stays fainter than the accent.
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.5f);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

int SidePanel::columnWidth()
{
    return CoinBoard::boardSize().width();
}

SidePanel::SidePanel(CanvasModel &model, EditorStatus &status, MetadataStore &metadata, ToolSettings &settings,
                     EditorActions actions, QWidget *parent)
    : QWidget(parent), m_model(&model), m_status(status), m_metadata(metadata), m_settings(settings),
      m_actions(std::move(actions))
{
    // The layout's side margins take the added 20 back, which leaves the content exactly the
    // column's width.
    setFixedWidth(columnWidth() + 2 * sideMargin);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    m_layout->setSpacing(8);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(barHeight);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(4);
    for (DrawerTab tab : allCases<DrawerTab>()) {
        auto *button = new DrawerTabButton(tab, bar);
        barLayout->addWidget(button, 1, Qt::AlignVCenter);
        // Without animation, and an equal value keeps the shown tab as it is.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { m_status.setDrawerTab(tab); });
        m_buttons.append(button);
    }
    m_layout->addWidget(bar);

    m_contentSlot = new QWidget(this);
    // The ignored width keeps a wide tab's hint from pressing on the column; the stretch of 1
    // below gives the slot the height that the bar, divider and colour block leave.
    m_contentSlot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto *slotLayout = new QVBoxLayout(m_contentSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);
    m_layout->addWidget(m_contentSlot, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    m_layout->addWidget(divider);

    m_colors = new ColorBlock(settings, this);
    m_layout->addWidget(m_colors);

    connect(&status, &EditorStatus::changed, this, &SidePanel::follow);
    // Comes last because showTab needs the buttons and the slot. It is called directly, since
    // follow would skip a tab equal to m_shown's initial value and leave the slot empty.
    showTab(status.drawerTab());
}

SidePanel::~SidePanel()
{
    // The tab first, so an open rename ends while the panel is whole.
    delete m_content;
}

DrawerTabButton *SidePanel::tabButton(DrawerTab tab) const
{
    for (DrawerTabButton *button : m_buttons) {
        if (button->tab() == tab)
            return button;
    }
    return nullptr;
}

void SidePanel::follow()
{
    // Rebuilding for an unrelated change would throw away what the content holds, such as a rename
    // in progress.
    if (m_status.drawerTab() != m_shown)
        showTab(m_status.drawerTab());
}

void SidePanel::showTab(DrawerTab tab)
{
    // Set before the old content is deleted: should the status signal a change during that delete,
    // follow finds the new tab already shown and does not enter showTab again.
    m_shown = tab;
    for (DrawerTabButton *button : m_buttons)
        button->setCurrent(button->tab() == tab);
    // The old tab goes before the new one is made, so the two never exist together. The guarded
    // pointer turns null by itself until the new content is stored.
    delete m_content;
    QWidget *content = nullptr;
    if (m_model) {
        switch (tab) {
        case DrawerTab::layers:
            content = new LayersTab(*m_model);
            break;
        case DrawerTab::frames:
            content = new FramesTab(*m_model, m_status, m_settings, m_actions);
            break;
        case DrawerTab::info:
            content = makeInfoTab(m_metadata, m_settings);
            break;
        }
    }
    m_content = content;
    // The layers and frames of a picture still opening are a stand-in's: they take no changes.
    if (content && tab != DrawerTab::info && m_model->layerPending())
        content->setEnabled(false);
    if (content) {
        // The slot takes ownership here. setParent leaves a widget hidden, hence the show below; a
        // null content skips all this and the slot stays empty.
        content->setParent(m_contentSlot);
        m_contentSlot->layout()->addWidget(content);
        content->show();
    }
}
