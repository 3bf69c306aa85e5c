#pragma once

// The window every canvas test uses in place of the editor window: a top-level widget holding
// the scroll view, its clip and the canvas, with its own status, model and undo manager. The
// owner callbacks record what they were asked and answer as scripted.

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "platform/UndoManager.h"

#include <QEvent>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>

class CanvasTestWindow : public QWidget {
public:
    // A window of `size` whose scroll view fills it, showing `model`.
    explicit CanvasTestWindow(std::unique_ptr<CanvasModel> model, QSize size = QSize(1000, 800));
    // A blank transparent picture.
    static std::unique_ptr<CanvasTestWindow> blank(int width, int height, QSize size = QSize(1000, 800));
    // A picture with one layer per image (bottom first); the last is active.
    static std::unique_ptr<CanvasTestWindow> layered(const QList<QImage> &layers, QSize size = QSize(1000, 800));
    // A picture of one layer per frame, each filled with its own colour, with these delays.
    static std::unique_ptr<CanvasTestWindow> animation(const QList<double> &delays, int width = 40,
                                                       int height = 30, QSize size = QSize(1000, 800));
    ~CanvasTestWindow() override;

    CanvasModel &model() { return *m_model; }
    EditorStatus &status() { return *m_status; }
    UndoManager &undo() { return m_undo; }
    CanvasScrollView &scroll() { return *m_scroll; }
    CenteringClipView &clip() { return *m_scroll->clipView(); }
    CanvasView &canvas() { return *m_canvas; }

    // Shows the window, makes it active and waits until it is.
    void showActive();

    // ---- What the owner callbacks were asked, and what they answer ----------------------
    QList<int> browsed;
    int goBackAsks = 0;
    bool goBackAnswer = false;
    QList<int> videoKeys;
    bool videoKeyAnswer = false;
    int leaveWelcomeCalls = 0;
    QList<QPointF> contextMenuPoints;

    // ---- Mapping --------------------------------------------------------------------------
    // A canvas point as a point of the canvas widget, through the view's own mapping.
    QPointF widgetPointOf(QPointF canvasPoint) const;
    // A point of the clip (y-down, as on screen) as the canvas point under it.
    QPointF canvasPointAtClip(QPointF clipPoint) const;
    // The clip point (y-down) where a canvas point shows.
    QPointF clipPointOf(QPointF canvasPoint) const;

    // ---- Events ---------------------------------------------------------------------------
    // Sends a mouse event at a canvas point straight to the canvas, with explicit buttons,
    // modifiers and time (QTest's own button tracking is not used).
    void sendMouse(QEvent::Type type, QPointF canvasPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint64 timestamp = 0);
    // The left button's gesture at canvas points: press, a move with it held, release, both.
    void press(QPointF canvasPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void dragTo(QPointF canvasPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(QPointF canvasPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(QPointF canvasPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A press at the first point, drags through the others in steps of about a pixel, and the
    // release at the last unless told to keep the button down.
    void drawThrough(const QList<QPointF> &points, bool release = true);
    // A mouse event at a point of the clip (y-down, as on screen), wherever the canvas is now.
    void sendMouseAtClip(QEvent::Type type, QPointF clipPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Puts the pointer over a canvas point.
    void setCursorAt(QPointF canvasPoint);

    // The window as it looks now.
    QImage grab();
    // The canvas as it looks now, and the colour of its device pixel under a canvas point.
    QImage grabCanvas();
    QColor canvasPixel(const QImage &canvasGrab, QPointF canvasPoint) const;
    // The colour of the canvas's device pixel under a view point.
    QColor viewPixel(const QImage &canvasGrab, QPointF viewPoint) const;
    // Saves a grab as "<name>@1x.png" or "<name>@2x.png" (the window's pixel ratio) into the
    // folder named by KOLVANE_SCREENSHOTS, and gives the path; nothing when it is not set.
    QString saveGrab(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UndoManager m_undo;
    std::unique_ptr<EditorStatus> m_status;
    std::unique_ptr<CanvasModel> m_model;
    CanvasScrollView *m_scroll;
    CanvasView *m_canvas;
};

// Runs the event loop until the work queued now, and the work that queues, has run.
void runQueuedWork();
// One turn of the event loop: what is queued now runs, what that queues waits.
void oneTurn();
