/*
 * Sends copies of a wheel event up the widget chain from the canvas until one is accepted or the
 * window has been tried.
 */
#include "viewer/stage/WheelPassage.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

void WheelPassage::pass(const QWheelEvent &event, QWidget *canvas)
{
    const QPointF global = event.globalPosition();
    for (QWidget *target = canvas; target; target = target->isWindow() ? nullptr : target->parentWidget()) {
        QWheelEvent passed(target->mapFromGlobal(global), global, event.pixelDelta(), event.angleDelta(), event.buttons(),
                           event.modifiers(), event.phase(), event.inverted(), event.source(), event.pointingDevice());
        passed.setTimestamp(event.timestamp());
        // Events start out accepted, so without this a handler that leaves the flag alone would
        // end the climb.
        passed.setAccepted(false);
        QApplication::sendEvent(target, &passed);
        if (passed.isAccepted())
            return;
    }
}
