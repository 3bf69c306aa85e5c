#pragma once

// A top-level test window holding a whole workbench: a real model with its own undo manager
// (60 levels), the window's status on its own defaults and settings, a metadata store, the
// canvas scroll view with its canvas, and actions that record what the panels ask of the window.

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"
#include "objects/MarkObject.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class WorkbenchHost : public QWidget {
public:
    // A white picture of the given size, one layer.
    explicit WorkbenchHost(QSize window = QSize(1100, 760), std::unique_ptr<CanvasModel> model = {});
    ~WorkbenchHost() override;

    DefaultsStore &store() { return *m_store; }
    ToolSettings &settings() { return *m_settings; }
    EditorStatus &status() { return *m_status; }
    CanvasModel &model() { return *m_model; }
    UndoManager &undo() { return m_undo; }
    MetadataStore &metadata() { return m_metadata; }
    Workbench &workbench() { return *m_workbench; }
    CanvasView &canvas() { return *m_canvas; }

    // What the workbench asked of the window, by closure name ("togglePlay", …).
    QStringList asked;
    // The names of the undo steps registered since the host was made.
    QStringList steps;
    // togglePlay plays or stops by setting the status's playing frame, as the window does.
    void showActive();
    // Lets layouts, posted events and deferred deletes run.
    static void settle();
    // A point of the host (its own coordinates) for a widget's local point.
    QPoint at(const QWidget *widget, QPoint local) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<ToolSettings> m_settings;
    std::unique_ptr<EditorStatus> m_status;
    UndoManager m_undo;
    std::unique_ptr<CanvasModel> m_model;
    MetadataStore m_metadata;
    CanvasView *m_canvas = nullptr;
    Workbench *m_workbench = nullptr;
};

// A filled rectangle object in `colour`, for layers with objects.
MarkObject boxObject(QRectF rect, QColor colour = Qt::blue);
