/*
 * An event filter on the application that catches top-level widgets as they show and brings them
 * inside their screen's available area. eventFilter() hands the window to fit(), which lowers the
 * minimum size first and corrects the geometry second. The event itself goes on to the window as
 * usual.
 */
#include "platform/windows/ScreenFit.h"

#include "platform/windows/WindowGeometry.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

bool fits(const QWidget &window)
{
    if (!window.isWindow() || window.isMinimized() || window.isMaximized() || window.isFullScreen())
        return false;
    const Qt::WindowType type = window.windowType();
    // The whole type is compared, because popups and tool tips also carry the Qt::Window bit and a
    // bit test would let them in.
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

} // namespace

void ScreenFit::install()
{
    static ScreenFit *filter = nullptr;
    if (filter)
        return;
    // Owned by the application object, which must therefore exist before install() is called.
    filter = new ScreenFit(qApp);
    qApp->installEventFilter(filter);
}

void ScreenFit::fit(QWidget &window)
{
    if (!fits(window))
        return;
    QScreen *screen = window.screen();
    if (!screen)
        screen = WindowGeometry::mainScreen();
    if (!screen)
        return;
    const QRect area = WindowGeometry::visibleFrame(screen);
    const QMargins margins = WindowGeometry::frameMargins(&window);
    const QSize minimum = window.minimumSize();
    const QSize bounded = WindowGeometry::boundedMinimum(minimum, area, margins, QSize(0, 0));
    // This has to come before setGeometry(), which cannot make a widget smaller than its minimum.
    if (bounded != minimum)
        window.setMinimumSize(bounded);
    // The fitting works on the outer frame with its decorations, while setGeometry() takes the
    // client area, so the margins are added here and removed again below.
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect fitted = WindowGeometry::fittedInside(frame, area);
    if (fitted != frame)
        window.setGeometry(WindowGeometry::clientGeometry(fitted, margins));
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow())
            fit(*window);
    }
    return QObject::eventFilter(watched, event);
}
