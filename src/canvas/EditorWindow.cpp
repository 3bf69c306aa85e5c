/*
 * Climbs the parent chain to find a widget's editor window, and searches a window's direct
 * children for a visible window-modal one.
 */
#include "canvas/EditorWindow.h"

#include "canvas/CanvasView.h"

#include <QWidget>

namespace EditorWindow {

QWidget *of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (w->property(CanvasView::editorWindowProperty).toBool())
            return w;
    return widget->window();
}

bool hasAttachedSheet(const QWidget *window)
{
    if (!window)
        return false;
    const auto children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // A dialog remains a QObject child of its parent; isWindow() tells it from embedded widgets.
    for (QWidget *child : children)
        if (child->isWindow() && child->windowModality() == Qt::WindowModal && child->isVisible())
            return true;
    return false;
}

} // namespace EditorWindow
