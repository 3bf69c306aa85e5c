#pragma once

#include "model/CanvasModel.h"
#include <QPointer>
#include <QWidget>

class CanvasModel;

class LayersTab : public QWidget {
    Q_OBJECT

public:
    explicit LayersTab(CanvasModel &model, QWidget *parent = nullptr);

private:
    QPointer<CanvasModel> m_model;
};
