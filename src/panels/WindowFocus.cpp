#include "panels/WindowFocus.h"

#include "canvas/CanvasView.h"
#include "canvas/EditorWindow.h"
#include "documents/Document.h"
#include "documents/EditorWindowControllerBase.h"

#include <QWidget>

void giveFocusBack(QWidget *widget)
{
    if (!widget)
        return;
    QWidget *window = EditorWindow::of(widget);
    if (qobject_cast<EditorWindowControllerBase *>(WindowController::forWindow(window))) {
        if (auto *canvas = window->findChild<CanvasView *>()) {
            canvas->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (QWidget *focused = widget->window()->focusWidget())
        focused->clearFocus();
}
