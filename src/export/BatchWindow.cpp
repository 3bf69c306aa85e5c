/*
 * A single tracked pointer decides whether opening brings back the existing window or builds a new
 * one. Closing and destruction share one cleanup, which cancels the converter and clears that
 * pointer, so a later open starts afresh. The open function places a new window before showing it;
 * after that, resizes shift it back on screen.
 */
#include "export/BatchWindow.h"

#include "controls/ComboPopupEscape.h"
#include "export/BatchView.h"
#include "platform/windows/WindowGeometry.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

QPointer<BatchWindow> &openWindow()
{
    static QPointer<BatchWindow> window;
    return window;
}

// What runs however the window closes: the run is asked to stop, and the window is forgotten.
void batchWindowWillClose(BatchWindow *window, BatchConverter &converter)
{
    converter.cancel();
    // Deletion on close is deferred, so a newer window may already be registered when the old
    // one's destructor gets here; its entry must survive.
    if (openWindow() == window)
        openWindow() = nullptr;
}

} // namespace

BatchWindow::BatchWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
      m_converter(std::make_shared<BatchConverter>())
{
    setObjectName(QStringLiteral("BatchWindow"));
    setWindowTitle(QStringLiteral("Batch Convert"));
    ComboPopupEscape::install();
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows the layout's size hint, so a growing view is what triggers resizeEvent().
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new BatchView(m_converter, [] {
        if (BatchWindow *window = openWindow())
            window->close();
    }, this);
    layout->addWidget(m_view);
}

// After an ordinary close this is the second cleanup, so cancel() must tolerate repeated calls.
BatchWindow::~BatchWindow()
{
    // Closed by nobody (the program quitting): the run still must not go on.
    batchWindowWillClose(this, *m_converter);
}

void BatchWindow::closeEvent(QCloseEvent *event)
{
    batchWindowWillClose(this, *m_converter);
    event->accept();
}

void BatchWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isVisible())
        return;
    const QRect area = WindowGeometry::visibleFrame(screen());
    const QRect frame = frameGeometry();
    const QRect fitted = WindowGeometry::fittedInside(frame, area);
    // Only the offset is applied: a frame at y 300 fitted to y 240 moves up 60.
    if (fitted.topLeft() != frame.topLeft())
        move(pos() + (fitted.topLeft() - frame.topLeft()));
}

void openBatchWindow()
{
    if (BatchWindow *window = openWindow()) {
        // show() alone would leave a minimized window minimized.
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    auto *window = new BatchWindow;
    openWindow() = window;
    window->adjustSize();
    window->move(WindowGeometry::centredOrigin(window->size(), WindowGeometry::visibleFrame(WindowGeometry::mainScreen())));
    window->show();
    window->raise();
    window->activateWindow();
}

BatchWindow *batchWindow()
{
    return openWindow();
}
