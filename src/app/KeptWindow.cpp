/*
 * Configures, places and shows windows that callers own and reuse, so closing one must not delete
 * it.
 */
#include "app/KeptWindow.h"

#include "platform/windows/WindowGeometry.h"

#include <QString>
#include <QWidget>

void KeptWindow::setUp(QWidget &window, const QString &title)
{
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(title);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
}

void KeptWindow::centre(QWidget &window)
{
    const QRect area = WindowGeometry::visibleFrame(WindowGeometry::mainScreen());
    window.move(WindowGeometry::centredOrigin(window.size(), area));
}

void KeptWindow::bringForward(QWidget &window)
{
    // show() alone would leave a minimised window minimised, and raise() and activateWindow() are
    // not meant to restore it.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}
