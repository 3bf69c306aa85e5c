#include "panels/Workbench.h"

#include "canvas/CanvasScrollView.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/AdjustCardHolder.h"
#include "panels/CanvasHost.h"
#include "panels/HiddenEdges.h"
#include "panels/PanelSlots.h"
#include "panels/SidePanel.h"
#include "panels/ViewerPill.h"
#include "panels/WelcomeCard.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/PanelSide.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int padding = 10;
constexpr int stripTopPadding = 6;

void applyAccent(QWidget &widget)
{
    QPalette palette = widget.palette();
    const QColor accent = Palette::accent.resolve(QGuiApplication::palette());
    if (palette.color(QPalette::Highlight) == accent)
        return;
    palette.setColor(QPalette::Highlight, accent);
    widget.setPalette(palette);
}

} // namespace

Workbench::Workbench(ToolSettings &settings, CanvasModel &model, EditorStatus &status, MetadataStore &metadata,
                     CanvasScrollView *scrollView, EditorActions actions, QWidget *parent)
    : QWidget(parent),
      m_settings(settings),
      m_model(model),
      m_status(status),
      m_metadata(metadata),
      m_scrollView(scrollView),
      m_actions(std::move(actions))
{
    setFont(uiFont(12));
    applyAccent(*this);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_deckSlot = new QWidget(this);
    auto *deckLayout = new QVBoxLayout(m_deckSlot);
    deckLayout->setContentsMargins(0, 0, 0, 0);
    deckLayout->setSpacing(0);
    m_deckSlot->hide();
    m_layout->addWidget(m_deckSlot);

    m_mainRow = new QWidget(this);
    m_rowLayout = new QHBoxLayout(m_mainRow);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_layout->addWidget(m_mainRow, 1);

    m_column = new QWidget(m_mainRow);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(0);
    m_rowLayout->addWidget(m_column, 1);

    m_strip = makeStatusStrip(settings, model, status, m_actions);
    if (m_strip)
        m_columnLayout->addWidget(m_strip);
    m_canvas = new CanvasHost(scrollView, m_column);
    m_canvas->onResize = [this] { placeOverlays(); };
    m_columnLayout->addWidget(m_canvas, 1);

    // Over the canvas, above the welcome card and the video stage, under the adjust card.
    m_pill = new ViewerPill(status, m_canvas);
    // The adjust card over the bottom of the canvas while adjusting (made later, so on top).
    m_cardHolder = new AdjustCardHolder(status, model, settings, m_actions.adjust, m_canvas);

    connect(&status, &EditorStatus::changed, this, &Workbench::sync);
    connect(&settings, &ToolSettings::autoHideChanged, this, &Workbench::sync);
    connect(&settings, &ToolSettings::panelOnRightChanged, this, &Workbench::sync);
    sync();
}

Workbench::~Workbench()
{
    // The reveals first: their panels may hold a field still being edited.
    delete m_edges;
}

QWidget *Workbench::adjustCard() const
{
    return m_cardHolder ? m_cardHolder->card() : nullptr;
}

QWidget *Workbench::dockedDeck() const
{
    return m_deckSlot->isVisibleTo(const_cast<Workbench *>(this)) ? m_deck.data() : nullptr;
}

QMargins Workbench::canvasPadding() const
{
    if (m_status.focused())
        return QMargins(0, 0, 0, 0);
    if (!m_status.sideOpen() || m_status.panelsHidden())
        return QMargins(padding, 0, padding, padding);
    if (m_settings.panelOnRight())
        return QMargins(padding, 0, 0, padding);
    return QMargins(0, 0, padding, padding);
}

void Workbench::sync()
{
    syncDeck();
    syncSidePanel();
    syncColumn();
    syncOverlays();
    syncEdges();
}

void Workbench::syncDeck()
{
    const bool docked = m_status.toolbarOpen() && !m_status.panelsHidden();
    if (docked && !m_deck) {
        m_deck = makeToolDeck(m_settings);
        if (m_deck)
            m_deckSlot->layout()->addWidget(m_deck);
    }
    const bool shown = docked && m_deck;
    if (m_deckSlot->isVisibleTo(this) != shown)
        m_deckSlot->setVisible(shown);
    if (m_deckSlot->isEnabled() == m_status.adjusting())
        m_deckSlot->setEnabled(!m_status.adjusting());
}

void Workbench::syncSidePanel()
{
    const bool docked = m_status.sideOpen() && !m_status.panelsHidden();
    const bool onRight = m_settings.panelOnRight();
    if (!docked) {
        delete m_sideDock;
        return;
    }
    if (!m_sideDock) {
        auto *dock = new QWidget(m_mainRow);
        auto *layout = new QVBoxLayout(dock);
        layout->setContentsMargins(0, 0, 0, padding);
        layout->setSpacing(0);
        m_sidePanel = new SidePanel(m_model, m_status, m_metadata, m_settings, m_actions, dock);
        layout->addWidget(m_sidePanel);
        m_sideDock = dock;
        m_sideOnRight = !onRight;  // placed below
    }
    if (m_sideOnRight != onRight) {
        m_rowLayout->removeWidget(m_sideDock);
        m_rowLayout->insertWidget(onRight ? m_rowLayout->count() : 0, m_sideDock);
        m_sideOnRight = onRight;
        setPanelIsOnRight(m_sideDock, onRight);
        m_sideDock->show();
    }
    if (m_sideDock->isEnabled() == m_status.adjusting())
        m_sideDock->setEnabled(!m_status.adjusting());
}

void Workbench::syncColumn()
{
    const bool focused = m_status.focused();
    const bool deckAbsent = !m_status.toolbarOpen() || m_status.panelsHidden();
    const bool stripShown = m_strip && !focused;
    if (m_strip && m_strip->isVisibleTo(m_column) != stripShown)
        m_strip->setVisible(stripShown);
    QMargins margins = canvasPadding();
    margins.setTop(stripShown && deckAbsent ? stripTopPadding : 0);
    if (m_columnLayout->contentsMargins() != margins)
        m_columnLayout->setContentsMargins(margins);
    m_canvas->setCornerRadius(focused ? 0 : 10);
}

void Workbench::syncEdges()
{
    const bool wanted = (!m_status.toolbarOpen() || !m_status.sideOpen() || m_status.panelsHidden())
                        && !m_status.adjusting();
    const bool focused = m_status.focused();
    if (m_edges && (!wanted || m_edgesFocused != focused)) {
        // Perhaps from inside one of its own buttons (the pin, Leave Full View): gone later.
        m_edges->retire();
        m_edges = nullptr;
    }
    if (wanted && !m_edges) {
        m_edges = new HiddenEdges(*m_mainRow, m_settings, m_model, m_status, m_metadata, m_actions);
        m_edgesFocused = focused;
    }
}

void Workbench::syncOverlays()
{
    const bool welcome = m_status.isWelcome() && m_status.viewing();
    if (welcome && !m_welcome) {
        m_welcome = new WelcomeCard(m_actions, m_canvas, m_settings.defaults());
        m_welcome->stackUnder(m_pill);
        m_welcome->show();
    } else if (!welcome && m_welcome) {
        // Later: this may run inside one of the card's own buttons ("Draw Something").
        m_welcome->hide();
        m_welcome->deleteLater();
        m_welcome = nullptr;
    }

    const std::shared_ptr<VideoPlayback> &video = m_status.video();
    if (video.get() != m_stagePlayback) {
        if (m_videoStage) {
            m_videoStage->hide();
            m_videoStage->deleteLater();
        }
        m_stagePlayback = video.get();
        m_videoStage = video ? makeVideoStage(video, m_actions, m_canvas) : nullptr;
        if (m_videoStage) {
            m_videoStage->setParent(m_canvas);
            m_videoStage->stackUnder(m_pill);
            m_videoStage->show();
        }
    }

    placeOverlays();
}

void Workbench::placeOverlays()
{
    const QRect area = m_canvas->rect();
    if (m_videoStage)
        m_videoStage->setGeometry(area);
    // The window's note stands above a video's control bar.
    m_pill->setBottomClearance(m_videoStage ? m_videoStage->property("barClearance").toInt() : 0);

}

void Workbench::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyAccent(*this);
}

void Workbench::paintEvent(QPaintEvent *)
{
    // Resolved at every paint, so a change of appearance needs only a repaint.
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(palette()));
}
