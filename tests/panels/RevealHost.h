#pragma once

// A window like the editor window's middle for tests of the hidden panels: the canvas filling
// it, with its own defaults domain, settings, status, model and undo manager, and a test panel
// the reveals can show.

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"
#include "support/Waiting.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

class RevealHost : public QWidget {
public:
    explicit RevealHost(QSize size = QSize(1000, 700));
    ~RevealHost() override;

    DefaultsStore &store() { return *m_store; }
    ToolSettings &settings() { return *m_settings; }
    EditorStatus &status() { return *m_status; }
    CanvasView &canvas() { return *m_canvas; }
    CanvasScrollView &scroll() { return *m_scroll; }

    // Shows the window at a fixed place, makes it active and waits until it is.
    void showActive();

    // A point of the window on the screen.
    QPoint global(QPoint local) const { return mapToGlobal(local); }
    // Moves the pointer to a point of the window and lets the events it causes arrive.
    void pointAt(QPoint local);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<ToolSettings> m_settings;
    std::unique_ptr<EditorStatus> m_status;
    UndoManager m_undo;
    std::unique_ptr<CanvasModel> m_model;
    CanvasScrollView *m_scroll = nullptr;
    CanvasView *m_canvas = nullptr;
};

// A panel of a fixed width hint (the side panel's shape) with rows painted in the palette and a
// text field at its top, counting the edits the field finished.
class TestPanel : public QWidget {
public:
    explicit TestPanel(QSize hint = QSize(220, 400), QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_hint; }
    QLineEdit *field() const { return m_field; }
    int finishedEdits = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_hint;
    QLineEdit *m_field;
};

// A pop-up window whose class name says it is a popover, as the controls' popovers do.
class TestPopover : public QWidget {
    Q_OBJECT

public:
    explicit TestPopover(QWidget *window);
};
