/*
 * Accepts each key press and release, because Qt passes an ignored key event to the parent widget.
 */
#include "canvas/FlippedView.h"

#include <QKeyEvent>

FlippedView::FlippedView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void FlippedView::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void FlippedView::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
