#include "panels/Workbench.h"

#include "canvas/CanvasScrollView.h"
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
}

void Workbench::paintEvent(QPaintEvent *)
{
    // Resolved at every paint, so a change of appearance needs only a repaint.
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(palette()));
}
