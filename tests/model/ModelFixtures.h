#pragma once

#include "model/CanvasModel.h"
#include "platform/UndoManager.h"

#include <QImage>
#include <QPainterPath>

#include <memory>

// A model with an undo manager and counters for every callback.
struct ModelHarness {
    std::unique_ptr<CanvasModel> model;
    UndoManager undo;
    int edits = 0, displays = 0, sizeChanges = 0, selectionChanges = 0;

    explicit ModelHarness(std::unique_ptr<CanvasModel> m) : model(std::move(m))
    {
        undo.setLevelsOfUndo(60);
        model->undoManager = &undo;
        model->onEdit = [this] { ++edits; };
        model->onDisplay = [this](std::optional<QRectF>) { ++displays; };
        model->onSizeChange = [this] { ++sizeChanges; };
        model->onSelectionChange = [this] { ++selectionChanges; };
    }
};

// A filled rectangle object (the same colour left and right) over a canvas rectangle.
MarkObject filledBox(QRectF rect, QColor color);

// The path of a rectangle.
QPainterPath rectPath(QRectF rect);

// Paints a canvas-coordinate rectangle of the active layer as one undoable step.
void paintStep(CanvasModel &model, QRectF rect, QColor color, const QString &name = QStringLiteral("Fill"));
