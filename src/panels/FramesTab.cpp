#include "panels/FramesTab.h"

#include "model/CanvasModel.h"

FramesTab::FramesTab(CanvasModel &model, EditorStatus &status, ToolSettings &settings, EditorActions actions,
                     QWidget *parent)
    : QWidget(parent), m_model(&model), m_status(status), m_settings(settings), m_actions(std::move(actions))
{
}
