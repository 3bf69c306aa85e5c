#include "panels/LayersTab.h"

#include "model/CanvasModel.h"

LayersTab::LayersTab(CanvasModel &model, QWidget *parent) : QWidget(parent), m_model(&model) {}
