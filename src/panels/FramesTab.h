#pragma once

#include "panels/EditorActions.h"

#include "model/CanvasModel.h"
#include <QPointer>
#include <QWidget>

class CanvasModel;
class EditorStatus;
class ToolSettings;

class FramesTab : public QWidget {
    Q_OBJECT

public:
    FramesTab(CanvasModel &model, EditorStatus &status, ToolSettings &settings, EditorActions actions,
              QWidget *parent = nullptr);

private:
    QPointer<CanvasModel> m_model;
    EditorStatus &m_status;
    ToolSettings &m_settings;
    const EditorActions m_actions;
};
