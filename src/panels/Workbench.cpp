#include "panels/Workbench.h"

#include "canvas/CanvasScrollView.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/ViewerPill.h"
#include "panels/WelcomeCard.h"
#include "panels/AdjustCardHolder.h"
#include "panels/palette/Palette.h"

#include <QPainter>
#include <QVBoxLayout>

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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (scrollView)
        layout->addWidget(scrollView);
    // Over the canvas, above it in stacking order and under the adjust strip.
    m_pill = new ViewerPill(status, scrollView ? static_cast<QWidget *>(scrollView) : this);
    connect(&status, &EditorStatus::changed, this, &Workbench::syncWelcome);
    syncWelcome();
    // The adjust card over the bottom of the canvas while adjusting.
    new AdjustCardHolder(status, model, settings, m_actions.adjust, scrollView ? static_cast<QWidget *>(scrollView) : this);
}

WelcomeCard *Workbench::welcomeCard() const
{
    return m_welcome;
}

void Workbench::syncWelcome()
{
    const bool wanted = m_status.isWelcome() && m_status.viewing();
    if (wanted == bool(m_welcome))
        return;
    if (wanted) {
        m_welcome = new WelcomeCard(m_actions, this, m_settings.defaults());
        m_welcome->show();
        m_welcome->raise();
        return;
    }
    // Later: this may run inside one of the card's own buttons ("Draw Something").
    m_welcome->hide();
    m_welcome->deleteLater();
    m_welcome = nullptr;
}

void Workbench::paintEvent(QPaintEvent *)
{
    // Resolved at every paint, so a change of appearance needs only a repaint.
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(palette()));
}
