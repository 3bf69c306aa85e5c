/*
 * Hosts a real canvas view in a scroll view, with its own model, status and undo manager, so that
 * tests can drive it as the editor would. Input given in canvas points is converted to widget
 * points and sent to the canvas as mouse events, which are handled before the call returns. The
 * canvas's callbacks are recorded in plain members, and some answer with a value the test can set.
 * Grabs turn the result back into pixels that can be looked up by view or canvas point. Work the
 * canvas queues runs only when the event loop is turned, for which the free functions at the end
 * serve.
 */
#include "CanvasTestWindow.h"

#include "canvas/CenteringClipView.h"
#include "objects/ToolSettings.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>

// The model is taken over by the window, while the canvas gets references to it and to the status.
// Both must therefore exist before the canvas is made and outlive it.
CanvasTestWindow::CanvasTestWindow(std::unique_ptr<CanvasModel> model, QSize size)
    : m_status(std::make_unique<EditorStatus>()), m_model(std::move(model))
{
    m_undo.setLevelsOfUndo(60);
    m_model->undoManager = &m_undo;
    // As a document's model: placing reads the shared settings.
    m_model->placementSettings = [] {
        // Read at each call and not captured once, so a setting changed in the middle of a test
        // counts for the next placement.
        const ToolSettings *settings = ToolSettings::shared();
        return CanvasModel::PlacementSettings{settings->addsOnNewLayer(), settings->toolSerial()};
    };
    m_scroll = new CanvasScrollView(this);
    m_canvas = new CanvasView(*m_model, *m_status);
    m_scroll->setDocumentView(m_canvas);
    m_canvas->observeScrollFrame(m_scroll);

    m_canvas->onBrowse = [this](int steps) { browsed.append(steps); };
    m_canvas->onGoBack = [this] {
        ++goBackAsks;
        return goBackAnswer;
    };
    m_canvas->onVideoKey = [this](int key) {
        videoKeys.append(key);
        return videoKeyAnswer;
    };
    m_canvas->onLeaveWelcome = [this] { ++leaveWelcomeCalls; };
    m_canvas->onContextMenu = [this](const QMouseEvent &, QPointF point) { contextMenuPoints.append(point); };
    resize(size);
    // Set by hand because the resize() above sends no resize event while the window is hidden.
    m_scroll->setGeometry(rect());
    // Shown, as the editor window is: hidden widgets get their resize events only at show.
    show();
}

std::unique_ptr<CanvasTestWindow> CanvasTestWindow::blank(int width, int height, QSize size)
{
    return std::make_unique<CanvasTestWindow>(CanvasModel::blank(width, height), size);
}

// Makes one frame per delay, each in a flat colour. The hue advances by 70 degrees and wraps at
// 360, so frame 6 gets 420 − 360 = 60; neighbouring frames always differ.
std::unique_ptr<CanvasTestWindow> CanvasTestWindow::animation(const QList<double> &delays, int width, int height,
                                                             QSize size)
{
    QList<TimedImage> images;
    for (int i = 0; i < delays.size(); ++i)
        images.append(TimedImage{TestImages::filled(width, height, QColor::fromHsv((i * 70) % 360, 200, 220)),
                                 delays[i]});
    auto model = std::make_unique<CanvasModel>(CanvasSnapshot::fromImages(images, 0, true));
    return std::make_unique<CanvasTestWindow>(std::move(model), size);
}

// The first image sets the picture's size, so the list must not be empty. Layers are added in list
// order and the last one becomes active.
std::unique_ptr<CanvasTestWindow> CanvasTestWindow::layered(const QList<QImage> &layers, QSize size)
{
    auto model = CanvasModel::blank(layers.first().width(), layers.first().height());
    // Removes what the blank model starts with, so the layers are exactly the images given.
    model->layers.clear();
    for (int i = 0; i < layers.size(); ++i)
        model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Layer %1").arg(i + 1),
                                                 layers[i], layers[i].width(), layers[i].height(), QPointF(0, 0),
                                                 1, true, {}, false));
    model->setActiveIndex(int(layers.size()) - 1);
    return std::make_unique<CanvasTestWindow>(std::move(model), size);
}

// Members are destroyed before QWidget deletes its children, so without the explicit delete the
// canvas would outlive the model and status it refers to.
CanvasTestWindow::~CanvasTestWindow()
{
    // The view goes before the model and the status it points at.
    delete m_scroll;
}

void CanvasTestWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
}

// The result of the wait is dropped, so a platform that does not activate the window causes no
// failure here.
void CanvasTestWindow::showActive()
{
    show();
    activateWindow();
    (void)QTest::qWaitForWindowActive(this);
    runQueuedWork();
}

QPointF CanvasTestWindow::widgetPointOf(QPointF canvasPoint) const
{
    return m_canvas->widgetPoint(m_canvas->viewPoint(canvasPoint));
}

// Undoes clipPointOf(): the canvas widget's position is taken off first, then the widget point
// goes through the view back to the canvas.
QPointF CanvasTestWindow::canvasPointAtClip(QPointF clipPoint) const
{
    const QPointF widget = clipPoint - QPointF(m_canvas->pos());
    return m_canvas->canvasPoint(m_canvas->viewPointOfWidget(widget));
}

QPointF CanvasTestWindow::clipPointOf(QPointF canvasPoint) const
{
    return widgetPointOf(canvasPoint) + QPointF(m_canvas->pos());
}

void CanvasTestWindow::sendMouse(QEvent::Type type, QPointF canvasPoint, Qt::MouseButton button,
                                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, quint64 timestamp)
{
    const QPointF local = widgetPointOf(canvasPoint);
    const QPointF scene = m_canvas->mapTo(this, local);
    const QPointF global = m_canvas->mapToGlobal(local);
    QMouseEvent event(type, local, scene, global, button, buttons, modifiers);
    event.setTimestamp(timestamp);
    // Sent straight to the canvas without looking for the widget under the point, so positions
    // outside its bounds arrive too, as in a drag that has left the widget.
    QCoreApplication::sendEvent(m_canvas, &event);
}

void CanvasTestWindow::press(QPointF canvasPoint, Qt::KeyboardModifiers modifiers)
{
    sendMouse(QEvent::MouseButtonPress, canvasPoint, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void CanvasTestWindow::dragTo(QPointF canvasPoint, Qt::KeyboardModifiers modifiers)
{
    // A move names no button of its own; the held left button appears only in the set of buttons,
    // which is how Qt reports a drag.
    sendMouse(QEvent::MouseMove, canvasPoint, Qt::NoButton, Qt::LeftButton, modifiers);
}

void CanvasTestWindow::release(QPointF canvasPoint, Qt::KeyboardModifiers modifiers)
{
    sendMouse(QEvent::MouseButtonRelease, canvasPoint, Qt::LeftButton, Qt::NoButton, modifiers);
}

void CanvasTestWindow::click(QPointF canvasPoint, Qt::KeyboardModifiers modifiers)
{
    press(canvasPoint, modifiers);
    release(canvasPoint, modifiers);
}

// Moves in steps of at most one canvas unit, as a slow hand would: from (0, 0) to (3, 4) is a
// length of 5, so five moves. A repeated point still sends one move. The list must hold at least
// one point, and without the release the drag stays open for the caller.
void CanvasTestWindow::drawThrough(const QList<QPointF> &points, bool release)
{
    press(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const int steps = std::max(1, int(std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()))));
        for (int s = 1; s <= steps; ++s)
            dragTo(a + (b - a) * (double(s) / steps));
    }
    // The parameter hides the method of the same name, hence the this->.
    if (release)
        this->release(points.last());
}

void CanvasTestWindow::sendMouseAtClip(QEvent::Type type, QPointF clipPoint, Qt::MouseButton button,
                                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    sendMouse(type, canvasPointAtClip(clipPoint), button, buttons, modifiers);
}

void CanvasTestWindow::setCursorAt(QPointF canvasPoint)
{
    // Moves the real pointer, rounded to whole screen points, and sends no mouse event itself.
    QCursor::setPos(m_canvas->mapToGlobal(widgetPointOf(canvasPoint)).toPoint());
}

QImage CanvasTestWindow::grab()
{
    // Qualified because this method hides QWidget's; a bare grab() would call itself.
    return QWidget::grab().toImage();
}

QImage CanvasTestWindow::grabCanvas()
{
    return m_canvas->grab().toImage();
}

QColor CanvasTestWindow::viewPixel(const QImage &canvasGrab, QPointF viewPoint) const
{
    // A grab holds device pixels, so the point is scaled first and then floored to the pixel that
    // contains it: at ratio 2, 10.3 becomes 20.6 and reads pixel 20.
    const QPointF widget = m_canvas->widgetPoint(viewPoint) * canvasGrab.devicePixelRatio();
    return TestImages::pixel(canvasGrab, int(std::floor(widget.x())), int(std::floor(widget.y())));
}

QColor CanvasTestWindow::canvasPixel(const QImage &canvasGrab, QPointF canvasPoint) const
{
    return viewPixel(canvasGrab, m_canvas->viewPoint(canvasPoint));
}

QString CanvasTestWindow::saveGrab(const QString &name)
{
    // Saving happens only when the variable names a folder; otherwise nothing is grabbed and the
    // returned path is empty.
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return {};
    const QPixmap pixmap = QWidget::grab();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(
        name + QStringLiteral("@%1x.png").arg(qRound(pixmap.devicePixelRatio())));
    pixmap.save(path);
    return path;
}

void oneTurn()
{
    // A single pass over what is pending, for tests that look at the state between two turns;
    // runQueuedWork() settles longer chains.
    QCoreApplication::processEvents();
}

void runQueuedWork()
{
    // Queued work may queue more; a few passes settle every chain the canvas starts.
    for (int i = 0; i < 8; ++i) {
        // Neither call waits for new events, so a timer that is not yet due stays pending.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
