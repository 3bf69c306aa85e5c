#pragma once

// The fixture of the canvas tests: the shared settings put back afterwards, no Full View left
// over from another test, a known tool; and the set-ups many tests share.

#include "CanvasTestWindow.h"
#include "SharedSettingsGuard.h"

#include <QColor>
#include <QEvent>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRegion>
#include <QSignalSpy>
#include <QRectF>

#include <gtest/gtest.h>

class CanvasFixture : public ::testing::Test {
protected:
    explicit CanvasFixture(Tool tool = Tool::brush) : m_tool(tool) {}
    void SetUp() override;
    void TearDown() override;

    // Nothing queued, fitting off, at `zoom`.
    static void settle(CanvasTestWindow &window, double zoom);

    SharedSettingsGuard guard;
    ToolSettings &settings = guard.settings();

private:
    Tool m_tool;
};

// For gestures with the painting tools: black on white, antialiased, no grid, no onion skin.
class CanvasToolFixture : public CanvasFixture {
protected:
    void SetUp() override;
    // A one-layer picture of one colour at zoom 1.
    static std::unique_ptr<CanvasTestWindow> plain(int width, int height, QColor color = Qt::white);
};

// For the object and text tools: new objects stay editable on the active layer, in plain style
// (no backing, shadow or dashes), black 24-point text, snapping off.
class CanvasObjectFixture : public CanvasToolFixture {
protected:
    void SetUp() override;
    // A white picture at zoom 1 with `tool` chosen.
    std::unique_ptr<CanvasTestWindow> picture(Tool tool, int width = 200, int height = 150);
};

// Records the paint events of a widget.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// The undo steps registered from the moment it is made (work queued before then has run).
class StepLog {
public:
    explicit StepLog(CanvasTestWindow &window);
    int count();
    QString last() const { return m_window.undo().undoActionName(); }

private:
    CanvasTestWindow &m_window;
    QSignalSpy m_spy;
};

QPainterPath rectPath(QRectF rect);
// Selects a rect of the canvas as the model's selection, and tells the view.
void select(CanvasModel &model, QRectF rect);
// Colours within `tolerance` in each channel, alpha included.
::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 3);
// The pixel of a layer at canvas pixel (x, y), counted from the bottom-left.
QColor layerPixel(Layer &layer, int x, int y);
// A picture of `size` with `rect` (canvas coordinates, y up) filled with `color` over `background`.
QImage withRect(QSize size, QRectF rect, QColor color, QColor background = Qt::transparent);
// Columns 0–29 fully selected, 30–59 half (grey 128), the rest not at all.
Selection bandSelection(int width, int height);
// A floating selection of one colour over `rect`.
FloatingSelection floatingAt(QRectF rect, QColor color = Qt::red);
