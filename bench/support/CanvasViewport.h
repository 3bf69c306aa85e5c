#pragma once

// A 1920 × 1080 window around a canvas view, shown, with fitting off and an undo history: the
// canvas benchmarks' stage. Header-only, since the support library links no canvas.

#include "BenchSupport.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/CenteringClipView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

// The settings a canvas benchmark changes go to a scratch folder, not the user's: set before
// main, so before the settings store is first opened.
inline const bool canvasBenchScratchSettings = [] {
    qputenv("XDG_CONFIG_HOME", BenchSupport::scratchFolder().toUtf8());
    return true;
}();

struct CanvasViewport {
    std::unique_ptr<CanvasModel> model;
    EditorStatus status;
    UndoManager undo;
    QWidget window;
    CanvasScrollView *scroll = new CanvasScrollView(&window);
    CanvasView *canvas;

    CanvasViewport(std::unique_ptr<CanvasModel> picture, double zoom, bool grid)
        : model(std::move(picture)), canvas(new CanvasView(*model, status))
    {
        undo.setLevelsOfUndo(60);
        model->undoManager = &undo;
        ToolSettings::shared()->setShowGrid(grid);
        status.setFitsWindow(false);
        window.resize(1920, 1080);
        scroll->setGeometry(window.rect());
        scroll->setDocumentView(canvas);
        window.show();
        canvas->setZoom(zoom);
        QCoreApplication::processEvents();
    }
    ~CanvasViewport() { delete scroll; }

    // The part of the canvas widget the clip shows.
    QRect visible() const { return canvas->visibleRegion().boundingRect(); }
    void repaint(const QRect &rect) { canvas->repaint(rect); }
    // The canvas point at the middle of what the window shows.
    QPointF middle() const { return canvas->canvasPoint(scroll->clipView()->bounds().center()); }

    // Mouse events of the left button at canvas points.
    void send(QEvent::Type type, QPointF canvasPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local = canvas->widgetPoint(canvas->viewPoint(canvasPoint));
        QMouseEvent event(type, local, canvas->mapTo(&window, local), canvas->mapToGlobal(local), button, buttons,
                          modifiers);
        QCoreApplication::sendEvent(canvas, &event);
    }
    void press(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    }
    void drag(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
    }
    void release(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
    }
};
