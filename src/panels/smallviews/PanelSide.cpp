/*
 * Stores the side as a dynamic property on a widget and finds it by walking up the parents.
 */
#include "panels/smallviews/PanelSide.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *property = "kolvanePanelIsOnRight";

} // namespace

void setPanelIsOnRight(QWidget *widget, bool onRight)
{
    if (widget)
        widget->setProperty(property, onRight);
}

bool panelIsOnRight(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant mark = w->property(property);
        // A mark of false is valid too and ends the search, so an inner mark overrides an outer
        // one.
        if (mark.isValid())
            return mark.toBool();
    }
    return false;
}
